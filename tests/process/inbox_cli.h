// What mirrow-inbox's process tests share: the fixture that runs the built
// mirrow-inbox against the built server over real pipes in a temporary
// shared directory, the one that runs it under strace, and rows made to order.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "cli/autodrain.h"
#include "cli/drain.h"
#include "cli/markdown_export.h"
#include "cli/pending_file.h"
#include "json/json_writer.h"
#include "platform/locked_file.h"
#include "store/inbox_row.h"
#include "support/files.h"
#include "support/lock_table.h"
#include "support/requests.h"
#include "support/runner.h"
#include "support/server_process.h"
#include "support/strace.h"
#include "support/temp_dir.h"
#include "support/thread_state.h"
#include "support/unavailable.h"

namespace inbox_cli_testing {

using ::testing::HasSubstr;
using cli::shortRowId;
using testing_support::asanOptionsForTracing;
using testing_support::errorAnswer;
using testing_support::Finished;
using testing_support::inboxCommand;
using testing_support::programPath;
using testing_support::readFile;
using testing_support::runProgram;
using testing_support::serverEnvironment;
using testing_support::ServerProcess;
using testing_support::SharedDir;
using testing_support::splitLines;
using testing_support::whyStraceCannotTrace;
using testing_support::writeFile;
namespace fs = std::filesystem;

inline const std::string kInitialize = testing_support::initializeLine("claude-ai", "0.1.0");
inline const std::string kPaused = "paused: MCP is paused in Mirrow (run mirrow-inbox resume)";
inline const std::string kDisabled = "disabled: MCP is disabled in Mirrow (run mirrow-inbox enable)";

inline std::string call(int id, const std::string& arguments) { return testing_support::saveCall(id, arguments); }

// A row as the server writes it, with a chosen time and id.
inline store::InboxRow makeRow(std::string content, std::optional<std::string> title, int serial,
                               std::string ts = "2026-12-16T09:30:05Z", std::string status = "ok") {
  char id[40];
  std::snprintf(id, sizeof id, "%08X-2E1A-4C47-9A55-3C1E5F0B7D21", 0x0B5F8D00u + static_cast<unsigned>(serial));
  return store::InboxRow{std::move(ts), id, "appendToInbox", std::move(content), std::move(title), "claude-ai",
                         "0.1.0", std::move(status)};
}

inline std::string lines(const std::vector<store::InboxRow>& rows) {
  std::string text;
  for (const store::InboxRow& row : rows) text += store::encodeRow(row) + "\n";
  return text;
}

class InboxCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> why = testing_support::whyNoInboxProgram()) GTEST_SKIP() << "needs " << *why;
  }

  std::vector<std::string> environment() const {
    return serverEnvironment({"XDG_DATA_HOME=" + programPath(home.path()), "HOME=" + home.path(), "TZ=UTC"});
  }

  // Runs mirrow-inbox with `arguments` to its end.
  Finished inbox(const std::vector<std::string>& arguments, std::optional<std::vector<std::string>> env = {}) const {
    ServerProcess process(env ? serverEnvironment(*env) : environment(), inboxCommand(arguments));
    return process.finish();
  }

  // Saves through a server of its own: the answers after the handshake's.
  std::string save(const std::string& calls) const {
    ServerProcess server(environment());
    server.send(kInitialize + calls);
    Finished finished = server.finish();
    EXPECT_TRUE(finished.exitedWithZero());
    return finished.out.substr(finished.out.find('\n') + 1);
  }

  std::string pending() const { return readFile(pendingPath); }

  // Every exported note in `directory`: row id to the file names holding it.
  std::map<std::string, std::vector<std::string>> exportedNotes(const std::string& directory) const {
    std::map<std::string, std::vector<std::string>> notes;
    if (!fs::exists(directory)) return notes;
    for (const auto& entry : fs::directory_iterator(directory)) {
      const std::string name = entry.path().filename();
      if (!name.ends_with(".md")) continue;
      const std::optional<std::string> rowId = cli::frontMatterRowId(readFile(entry.path()));
      EXPECT_TRUE(rowId) << name;
      if (rowId) notes[*rowId].push_back(name);
    }
    return notes;
  }

  // Servers started at once, each saving `notesEach` notes, the n-th of
  // server s with the content savedContent(label, s, n).
  std::vector<std::unique_ptr<ServerProcess>> startSavingServers(int servers, int notesEach,
                                                                 const std::string& label = "") const {
    std::vector<std::unique_ptr<ServerProcess>> started;
    for (int s = 0; s < servers; ++s) {
      started.push_back(std::make_unique<ServerProcess>(environment()));
      std::string input = kInitialize;
      for (int n = 0; n < notesEach; ++n) input += call(n + 1, R"({"content":")" + savedContent(label, s, n) + R"("})");
      EXPECT_TRUE(started.back()->send(input));
    }
    return started;
  }
  static std::string savedContent(const std::string& label, int server, int note) {
    return label + "server " + std::to_string(server) + " note " + std::to_string(note);
  }
  // Expects each content that startSavingServers saved, with `suffix`, once
  // in `seen` (content to how often it was found), and takes it out.
  static void expectEachSavedOnce(std::map<std::string, int>& seen, int servers, int notesEach,
                                  const std::string& label = "", const std::string& suffix = "") {
    for (int s = 0; s < servers; ++s)
      for (int n = 0; n < notesEach; ++n) {
        const std::string content = savedContent(label, s, n) + suffix;
        EXPECT_EQ(seen[content], 1) << content;
        seen.erase(content);
      }
  }
  // Each of the notes that startSavingServers saved is in exactly one file
  // exported to `directory` or still pending; never both, never twice; and
  // there is no other note.
  void expectEveryNoteOnce(const std::string& directory, int servers, int notesEach) const {
    std::map<std::string, int> seen;
    // An exported body ends with a line feed; the saved content had none.
    for (const auto& [body, count] : exportedContents(directory)) seen[body.substr(0, body.size() - 1)] += count;
    for (const auto& [content, count] : pendingContents()) seen[content] += count;
    expectEachSavedOnce(seen, servers, notesEach);
    EXPECT_TRUE(seen.empty());
  }
  // How often each content is in a pending row.
  std::map<std::string, int> pendingContents() const {
    std::map<std::string, int> seen;
    for (const std::string& line : splitLines(pending())) {
      const auto row = store::decodeRow(line);
      EXPECT_TRUE(row) << line;
      if (row) ++seen[row->content];
    }
    return seen;
  }
  // How often each content is in an exported note (the body as written).
  std::map<std::string, int> exportedContents(const std::string& directory) const {
    std::map<std::string, int> seen;
    for (const auto& [rowId, names] : exportedNotes(directory)) {
      EXPECT_EQ(names.size(), 1u) << rowId;
      for (const std::string& name : names) {
        const std::string document = readFile(directory + "/" + name);
        ++seen[document.substr(document.find("\n---\n") + 5)];
      }
    }
    return seen;
  }

  // Waits until the follower lock names process `pid` as its holder (any
  // process when 0: a follower started under script(1), or a Windows one,
  // whose ids are not this system's) other than `gone`, one that held it
  // before; that process's id, or 0 when none came within 20 s.
  pid_t waitForFollower(pid_t pid = 0, pid_t gone = 0) const {
    const std::string lock = container + "/" + std::string(cli::kFollowerLockFileName);
    for (int waited = 0; waited < 2000; ++waited) {
      const std::string holder = fs::exists(lock) ? readFile(lock) : "";
      // Written whole once the lock is held: "process PID, to TARGET\n".
      if (holder.starts_with("process ") && holder.ends_with("\n")) {
        const pid_t holding = std::stoi(holder.substr(8));
        if ((pid == 0 || holding == pid) && holding != gone) return holding;
      }
      ::usleep(10'000);
    }
    return 0;
  }

  // `drain --follow` into `target`, started.
  std::unique_ptr<ServerProcess> follow(const std::string& target) const {
    return std::make_unique<ServerProcess>(environment(),
                                           inboxCommand({"drain", "--follow", "--to", programPath(target)}));
  }
  // The id `follower` names itself by in the lock once it holds it: this
  // system's, or under Wine a Windows one, which any new holder's is.
  pid_t holderId(const ServerProcess& follower, pid_t gone = 0) const {
    return waitForFollower(testing_support::underRunner() ? 0 : follower.pid(), gone);
  }
  // What another follower is told while the one with `id` moves notes to `target`.
  static std::string followerRefusal(pid_t id, const std::string& target) {
    return "mirrow-inbox: another `mirrow-inbox drain --follow` is running (process " + std::to_string(id) + ", to " +
           programPath(target) + "); stop it first: two would split the notes between them\n";
  }

  // Drains the pending `rows` into `directory`, where an earlier drain
  // left each under names[i]: every one is found there, none written again.
  void expectDrainFindsEachUnder(const std::string& directory, const std::vector<store::InboxRow>& rows,
                                 const std::vector<std::string>& names) const {
    writeFile(pendingPath, lines(rows));
    Finished drain = inbox({"drain", "--to", programPath(directory)});
    ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
    const std::string count = std::to_string(rows.size());
    EXPECT_THAT(drain.out, HasSubstr("moved " + count + " notes to " + programPath(directory) + " (" + count +
                                     " already there from an earlier drain)\n"));
    EXPECT_EQ(pending(), "");
    const auto notes = exportedNotes(directory);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(notes.at(rows[i].rowId), std::vector<std::string>{names[i]});
      EXPECT_THAT(drain.out, HasSubstr(programPath(directory + "/" + names[i]) + "\n"));
    }
  }

  // The inbox's flock, held shared as a reader holds it until the file is
  // closed: a drain reads the inbox and then waits to empty it.
  std::optional<platform::LockedFile> holdInboxLockShared() const {
    auto reader = platform::LockedFile::open(pendingPath, {.lock = platform::FileLock::Kind::kShared});
    EXPECT_TRUE(reader && reader->exists()) << pendingPath;
    if (!reader) return std::nullopt;
    return std::move(*reader);
  }
  static ino_t inodeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
  }
  // Waits until `process` has printed `done` (when given) or is blocked on
  // the flock of a file with one of `inodes`; false when neither happens
  // within about 20 s (a bound for a hung test, not a timing).
  static bool waitUntilDoneOrWaiting(ServerProcess& process, std::string_view done,
                                     std::initializer_list<ino_t> inodes) {
    for (int i = 0; i < 2000; ++i) {
      for (const ino_t inode : inodes)
        if (testing_support::lockWaiterSeen(process.pid(), inode)) return true;
      if (done.empty()) {
        ::usleep(10000);
      } else if (process.waitForOutput(done, 10)) {
        return true;
      }
    }
    return false;
  }

  // The row ids of the rows in the JSON-lines text.
  static std::multiset<std::string> rowIdsIn(const std::string& text) {
    std::multiset<std::string> ids;
    for (const std::string& line : splitLines(text))
      if (auto row = store::decodeRow(line)) ids.insert(row->rowId);
    return ids;
  }

  SharedDir home;
  const std::string container = home.container();
  const std::string pendingPath = home.inbox();
  // The same as the program under test names them in what it prints.
  const std::string programContainer = programPath(container);
  const std::string programInbox = programPath(pendingPath);
};

class InterruptedDrain : public InboxCli {
 protected:
  void SetUp() override {
    InboxCli::SetUp();
    if (IsSkipped()) return;
    SKIP_UNDER_RUNNER("strace");
    if (const std::optional<std::string> why = whyStraceCannotTrace()) SKIP_OUTSIDE_CI(*why);
  }

  // mirrow-inbox under strace with `inject`, into the calls on `onlyPath`
  // alone when one is given (its descriptors too); how it ended.
  Finished tracedInbox(const std::string& inject, const std::vector<std::string>& arguments,
                       const std::string& onlyPath = "") const {
    return startTracedInbox(inject, arguments, onlyPath)->finish();
  }
  // The same, started; strace logs what it traced to `log`.
  std::unique_ptr<ServerProcess> startTracedInbox(const std::string& inject, const std::vector<std::string>& arguments,
                                                  const std::string& onlyPath = "",
                                                  const std::string& log = "/dev/null") const {
    std::vector<std::string> options;
    if (!onlyPath.empty()) options = {"-P", onlyPath};
    options.insert(options.end(), {"-e", "inject=" + inject});
    return startTraced(options, arguments, log);
  }

  // mirrow-inbox started under strace with `options` (an injection, and
  // what it applies to); strace logs what it traced to `log`.
  std::unique_ptr<ServerProcess> startTraced(const std::vector<std::string>& options,
                                             const std::vector<std::string>& arguments,
                                             const std::string& log = "/dev/null") const {
    std::vector<std::string> command{"/usr/bin/strace", "-f", "-qq", "-o", log};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(MIRROW_INBOX_BINARY);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = environment();
    std::erase_if(env, [](const std::string& variable) { return variable.starts_with("ASAN_OPTIONS="); });
    env.push_back(asanOptionsForTracing());
    return std::make_unique<ServerProcess>(env, command);
  }
  // The process id of the traced program once strace's `log` says it stopped
  // on an injected SIGSTOP (it goes on at SIGCONT); 0 when that is not seen
  // within about 20 s.
  static pid_t waitForInjectedStop(const std::string& log) {
    for (int i = 0; i < 2000; ++i) {
      for (const std::string& line : splitLines(readFile(log)))
        if (line.ends_with(" --- stopped by SIGSTOP ---")) return static_cast<pid_t>(std::stol(line));
      ::usleep(10000);
    }
    return 0;
  }
};

// `text` as the project's JSON writer writes a string (the solidus as \/).
inline std::string jsonString(const std::string& text) {
  json::JSONWriter writer;
  writer.string(text);
  return writer.text();
}

}  // namespace inbox_cli_testing
