// Saving notes through the real binary: rows on disk, answers on stdout and
// log lines on stderr, in a temporary shared directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "support/files.h"
#include "support/lock_holder.h"
#include "support/requests.h"
#include "support/runner.h"
#include "support/server_process.h"
#include "support/strace.h"
#include "support/temp_dir.h"
#include "support/unavailable.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing_support::Finished;
using testing_support::programPath;
using testing_support::readFile;
using testing_support::serverEnvironment;
using testing_support::ServerProcess;
using testing_support::SharedDir;
using testing_support::TempDir;
namespace fs = std::filesystem;

const std::string kInitialize = testing_support::initializeLine("host", "3.1");

std::string call(int id, const std::string& arguments) { return testing_support::saveCall(id, arguments); }

std::string error(int id, int code, const std::string& message) {
  return testing_support::errorAnswer(id, code, message) + "\n";
}

class AppendThroughBinary : public ::testing::Test {
 protected:
  // Runs a server over `input` after the handshake; returns its answers and
  // log lines without the handshake's and the start and end lines.
  Finished run(const std::string& input, std::vector<std::string> environment = {}) {
    if (environment.empty()) environment = {"XDG_DATA_HOME=" + programPath(home.path())};
    ServerProcess server(serverEnvironment(environment));
    server.send(kInitialize + input);
    Finished finished = server.finish();
    EXPECT_TRUE(finished.exitedWithZero());
    std::vector<std::string> messages = finished.logMessages(server.pid());
    EXPECT_GE(messages.size(), 4u) << finished.err;
    log.assign(messages.begin() + std::min<size_t>(3, messages.size()),
               messages.end() - std::min<size_t>(1, messages.size()));
    finished.out.erase(0, finished.out.find('\n') + 1);
    return finished;
  }

  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    std::string text = readFile(home.inbox()), line;
    for (std::istringstream in(text); std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // A server under strace with `options`, over `input` after the handshake;
  // strace logs what it traced to `trace`.
  Finished runTraced(const std::vector<std::string>& options, const std::string& input,
                     const std::string& trace = "/dev/null") {
    std::vector<std::string> env = serverEnvironment({"XDG_DATA_HOME=" + programPath(home.path())});
    std::erase_if(env, [](const std::string& variable) { return variable.starts_with("ASAN_OPTIONS="); });
    env.push_back(testing_support::asanOptionsForTracing());
    std::vector<std::string> command{"/usr/bin/strace", "-f", "-qq", "-o", trace};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(MIRROW_BINARY);
    ServerProcess server(env, command);
    server.send(kInitialize + input);
    return server.finish();
  }

  SharedDir home;
  const std::string container = home.container();
  std::vector<std::string> log;
};

TEST_F(AppendThroughBinary, SavesNotesWithAndWithoutTitle) {
  Finished finished = run(call(1, R"({"content":"Buy milk \u00e9/\ud83d\ude00","title":"Groceries\nSaturday"})") +
                          call(2, R"({"content":"  spaced\r\n"})"));
  const std::vector<std::string> saved = rows();
  ASSERT_EQ(saved.size(), 2u) << finished.out;
  const std::regex rowShape(
      R"re(\{"client_name":"host","client_version":"3.1","content":"(.*)","row_id":"[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}","status":"ok",(.*)"tool":"appendToInbox","ts":"(\d{4}-\d\d-\d\d)T\d\d:\d\d:\d\dZ"\})re");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match(saved[0], first, rowShape)) << saved[0];
  ASSERT_TRUE(std::regex_match(saved[1], second, rowShape)) << saved[1];
  EXPECT_EQ(first[1], "Buy milk \xC3\xA9\\/\xF0\x9F\x98\x80");
  EXPECT_EQ(first[2], R"("title":"GroceriesSaturday",)");
  EXPECT_EQ(second[1], R"(  spaced\r\n)");
  EXPECT_EQ(second[2], "");
  EXPECT_EQ(finished.out,
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"Saved to Mirrow inbox )" + first[3].str() +
                R"( under \"GroceriesSaturday\".","type":"text"}]}})" "\n"
                R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"Saved to Mirrow inbox )" + second[3].str() +
                R"(.","type":"text"}]}})" "\n");
  EXPECT_THAT(log, ElementsAre("tools/call: append_to_inbox", "appended 12 chars (title: GroceriesSaturday, client: host)",
                               "tools/call: append_to_inbox", "appended 9 chars (title: none, client: host)"));
  // Windows keeps who may read it in the file's access list, not in modes.
  if (!testing_support::underRunner()) {
    EXPECT_EQ(fs::status(home.inbox()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

// The lines one answer logs reach stderr in one write, before the answer's
// own write: a save's two lines cost one system call, not two, and the text
// on stderr stays line for line what it was.
TEST_F(AppendThroughBinary, AnAnswersLogLinesGoToStderrInOneWrite) {
  SKIP_UNDER_RUNNER("strace");
  if (const std::optional<std::string> why = testing_support::whyStraceCannotTrace()) SKIP_OUTSIDE_CI(*why);
  TempDir traceDir;
  const std::string trace = traceDir / "trace";
  const Finished finished =
      runTraced({"-s", "4096", "-e", "trace=write", "-e", "signal=none"},
                call(1, R"({"content":"one"})") + R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n", trace);
  ASSERT_TRUE(finished.exitedWithZero()) << finished.err;

  // What each write of log lines held, as strace quotes it (a line feed as
  // \n); to stderr's pipe opened anew, so not always to descriptor 2.
  std::vector<std::string> writes;
  const std::regex write(R"re(^\d+ +write\(\d+, "(mirrow-mcp\[.*)", \d+\) = \d+$)re");
  for (const std::string& line : testing_support::splitLines(readFile(trace))) {
    std::smatch found;
    if (std::regex_match(line, found, write)) writes.push_back(found[1]);
  }
  const std::vector<std::string> lines = testing_support::splitLines(finished.err);
  ASSERT_EQ(lines.size(), 7u) << finished.err;
  EXPECT_EQ(writes.size(), lines.size() - 1) << readFile(trace);  // the save's two lines in one
  const std::string pid = lines[0].substr(0, lines[0].find(": ") + 2);
  EXPECT_THAT(writes, ::testing::Contains(pid + "tools/call: append_to_inbox\\n" + pid +
                                          "appended 3 chars (title: none, client: host)\\n"))
      << readFile(trace);
}

// Where the kernel has no getrandom (before 3.17, or a sandbox that forbids
// it), row ids come from /dev/urandom, and the save goes through.
TEST_F(AppendThroughBinary, RowIdsComeFromDevUrandomWithoutGetrandom) {
  SKIP_UNDER_RUNNER("strace");
  if (const std::optional<std::string> why = testing_support::whyStraceCannotTrace()) SKIP_OUTSIDE_CI(*why);
  const Finished finished =
      runTraced({"-e", "trace=getrandom", "-e", "inject=getrandom:error=ENOSYS"}, call(1, R"({"content":"one"})"));
  ASSERT_TRUE(finished.exitedWithZero()) << finished.err;
  EXPECT_NE(finished.out.find("Saved to Mirrow inbox"), std::string::npos) << finished.out;
  const std::vector<std::string> saved = rows();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(std::regex_search(
      saved[0], std::regex(R"re("row_id":"[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")re")))
      << saved[0];
}

TEST_F(AppendThroughBinary, FindsTheSharedDirectoryThroughHomeToo) {
  SKIP_UNDER_RUNNER("Linux's place for the shared directory (under HOME)");
  TempDir otherHome;
  fs::create_directories(otherHome / ".local/share/mirrow");
  run(call(1, R"({"content":"x"})"), {"HOME=" + otherHome.path(), "XDG_DATA_HOME=relative/ignored"});
  EXPECT_NE(readFile(otherHome / ".local/share/mirrow/inbox-pending.jsonl"), "");
}

TEST_F(AppendThroughBinary, RefusesInTheOrderOfItsGuards) {
  const std::string disabled = "disabled: MCP is disabled in Mirrow (run mirrow-inbox enable)";
  const std::string paused = "paused: MCP is paused in Mirrow (run mirrow-inbox resume)";
  testing_support::writeFile(container + "/mcp-disabled.flag", "");
  testing_support::writeFile(container + "/mcp-paused.flag", "");
  Finished finished = run(call(1, R"({"content":"x"})") + call(2, "[]"));
  EXPECT_EQ(finished.out, error(1, -32006, disabled) + error(2, -32006, disabled));

  fs::remove(container + "/mcp-disabled.flag");
  finished = run(call(1, "[]") + call(2, R"({"content":""})") + call(3, R"({"content":"x","title":" "})") +
                 call(4, R"({"content":"kept","title":"T"})"));
  EXPECT_EQ(finished.out, error(1, -32004, "input_invalid: arguments missing or wrong shape") +
                              error(2, -32004, "input_invalid: content empty or exceeds 100,000 graphemes") +
                              error(3, -32004, "input_invalid: title empty after sanitize") + error(4, -32003, paused));
  EXPECT_THAT(log, ElementsAre("tools/call: append_to_inbox", "input_invalid: arguments missing or wrong shape",
                               "tools/call: append_to_inbox",
                               "input_invalid: content empty or > 100k graphemes (raw len: 0)",
                               "tools/call: append_to_inbox", "input_invalid: title empty after sanitize",
                               "tools/call: append_to_inbox",
                               "paused: writing paused_by_user row for audit, returning -32003"));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_NE(rows()[0].find(R"("content":"kept","row_id":)"), std::string::npos);
  EXPECT_NE(rows()[0].find(R"("status":"paused_by_user","title":"T",)"), std::string::npos);
}

TEST_F(AppendThroughBinary, RateLimitRefusesTheHundredAndFirstAdmittedCall) {
  std::string input;
  for (int i = 0; i < 100; ++i) input += call(i, "{}");
  Finished finished = run(input + call(100, R"({"content":"x"})"));
  EXPECT_TRUE(finished.out.ends_with(error(99, -32004, "input_invalid: arguments missing or wrong shape") +
                                     error(100, -32002, "rate_limited: 100 writes per minute exceeded")));
  EXPECT_EQ(log.back(), "rate_limited: 100 writes/minute exceeded");
}

TEST_F(AppendThroughBinary, PassesStoreFailuresOn) {
  SKIP_UNDER_RUNNER("a home-less Linux session and /proc");
  struct Case {
    std::vector<std::string> environment;
    std::string answer;
  };
  const Case cases[] = {
      {{"PATH=/usr/bin"}, error(1, -32001, "entitlement_unavailable: containerURL nil")},
      {{"XDG_DATA_HOME=/proc/self/nowhere"},
       error(1, -32005, "store_write_failed: /proc/self/nowhere: mkdir: No such file or directory")},
  };
  for (const Case& c : cases) {
    Finished finished = run(call(1, R"({"content":"x"})"), c.environment);
    EXPECT_EQ(finished.out, c.answer);
  }
}

// Nothing makes the shared directory before the first save: the save makes
// it, and its missing parents, private to the user.
TEST_F(AppendThroughBinary, TheFirstSaveMakesTheSharedDirectory) {
  TempDir root;
  fs::create_directory(root / "home");
  struct Case {
    std::string variable;
    std::string container;
    std::vector<std::string> made;  // with the container
  };
  const Case cases[] = {
      {"XDG_DATA_HOME=" + programPath(root / "data/deeper"), root / "data/deeper/mirrow",
       {root / "data", root / "data/deeper"}},
      {"HOME=" + root / "home", root / "home/.local/share/mirrow",
       {root / "home/.local", root / "home/.local/share"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    if (testing_support::underRunner() && c.variable.starts_with("HOME=")) continue;  // Linux's place only
    Finished finished = run(call(1, R"({"content":"first"})"), {c.variable});
    EXPECT_TRUE(finished.out.starts_with(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"Saved to Mirrow inbox )"))
        << finished.out;
    std::vector<std::string> made = c.made;
    made.push_back(c.container);
    for (const std::string& directory : made) {
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(directory))) << directory;
      if (!testing_support::underRunner()) {  // access lists on Windows, not modes
        EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all) << directory;
      }
    }
    EXPECT_NE(readFile(c.container + "/inbox-pending.jsonl").find(R"("content":"first")"), std::string::npos);
  }
}

// On Windows a drive path with forward slashes ("Z:/notes") is as absolute
// as one with backslashes: the note goes into the folder the user set, not
// into the one the server falls back to.
TEST_F(AppendThroughBinary, AForwardSlashDrivePathInXdgDataHomeIsTheUsersFolder) {
  if (!testing_support::underRunner()) GTEST_SKIP() << "needs Windows paths (under Wine)";
  std::string forward = programPath(home.path());
  std::replace(forward.begin(), forward.end(), '\\', '/');
  Finished finished = run(call(1, R"({"content":"where I said"})"), {"XDG_DATA_HOME=" + forward});
  EXPECT_THAT(finished.out, ::testing::HasSubstr(R"("text":"Saved to Mirrow inbox )"));
  EXPECT_THAT(rows(), ElementsAre(::testing::HasSubstr(R"("content":"where I said")")));
}

// A save that cannot open its file has the shared directory looked at first,
// as every save once had: a name the system refuses is answered with what
// that look found, and nothing is made.
TEST_F(AppendThroughBinary, AFailedOpenIsAnsweredWithWhatTheSharedDirectoryIs) {
  SKIP_UNDER_RUNNER("Linux's limit on a name's length");
  TempDir root;
  const std::string tooLong(300, 'n');
  Finished finished = run(call(1, R"({"content":"x"})"), {"XDG_DATA_HOME=" + root / tooLong});
  EXPECT_NE(finished.out.find(R"(\/mirrow: stat: File name too long")"), std::string::npos) << finished.out;
  EXPECT_TRUE(fs::is_empty(root.path()));
}

// A symbolic link in the shared directory's place is followed when it leads
// to a directory (people keep the folder in a synced place); anything else
// standing there fails the save, named, and is left alone.
TEST_F(AppendThroughBinary, WhatStandsInTheSharedDirectorysPlace) {
  TempDir synced;
  fs::remove(container);
  fs::create_directory_symlink(synced.path(), container);
  Finished finished = run(call(1, R"({"content":"synced"})"));
  EXPECT_TRUE(finished.out.starts_with(R"({"id":1,"jsonrpc":"2.0","result":)")) << finished.out;
  EXPECT_NE(readFile(synced / "inbox-pending.jsonl").find(R"("content":"synced")"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(container));

  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string message;
  };
  const std::string dataFile = home / "data-file";
  const Case cases[] = {
      {"a file", [&] { testing_support::writeFile(container, "mine\n"); },
       programPath(container) + " is a regular file, not a directory"},
      {"a symbolic link to nothing", [&] { fs::create_symlink(home / "unmounted", container); },
       programPath(container) + " is a symbolic link to nothing, not a directory"},
      {"a symbolic link to a file",
       [&] {
         testing_support::writeFile(home / "notes.txt", "mine\n");
         fs::create_symlink(home / "notes.txt", container);
       },
       programPath(container) + " is a symbolic link to a regular file, not a directory"},
      {"a file as XDG_DATA_HOME", [&] { testing_support::writeFile(dataFile, "mine\n"); },
       programPath(dataFile) + " is a regular file, not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wine shows a program a Unix link as what it leads to, never as a
    // link: Windows' own links are reparse points, which Wine does not make.
    if (testing_support::underRunner() && c.name.starts_with("a symbolic link")) continue;
    fs::remove(container);
    c.plant();
    const std::string variable =
        "XDG_DATA_HOME=" + programPath(c.name == "a file as XDG_DATA_HOME" ? dataFile : home.path());
    finished = run(call(1, R"({"content":"x"})"), {variable});
    EXPECT_EQ(finished.out, error(1, -32005, "store_write_failed: " + c.message));
    EXPECT_THAT(log, ElementsAre("tools/call: append_to_inbox", "append failed: code=-32005 msg=store_write_failed: " +
                                                                     c.message));
  }
  EXPECT_FALSE(fs::exists(home / "unmounted"));
  if (!testing_support::underRunner()) {  // planted by a link case only
    EXPECT_EQ(readFile(home / "notes.txt"), "mine\n");
  }
  EXPECT_EQ(readFile(dataFile), "mine\n");
}

// Whoever holds the inbox's lock (a reader that hung, a stopped process), the
// host hears back within its request timeout. This runs the whole wait.
TEST_F(AppendThroughBinary, ASaveWaitsForTheLockABoundedTime) {
  if (const std::optional<std::string> why = testing_support::whyNoLockHolder()) GTEST_SKIP() << "needs " << *why;
  const std::string before = "{\"row\":1}\n";
  testing_support::writeFile(home.inbox(), before);
  testing_support::LockHolder holder(home.inbox());
  ASSERT_TRUE(holder.holds());
  const std::string message =
      "store_write_failed: open: the lock on inbox-pending.jsonl is still held by another process after 10 s";
  Finished finished = run(call(1, R"({"content":"x"})"));
  holder.release();
  EXPECT_EQ(finished.out, error(1, -32005, message));
  EXPECT_THAT(log, ElementsAre("tools/call: append_to_inbox", "append failed: code=-32005 msg=" + message));
  EXPECT_EQ(readFile(home.inbox()), before);
}

}  // namespace
