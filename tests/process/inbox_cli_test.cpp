// mirrow-inbox, the built binary, against the built server, over real pipes
// in temporary shared directories: the switches as a running server sees
// them, what status and list show, the drain (also while servers save, and
// killed or failing half-way under strace, or held up between its steps),
// watch, show and rm (rm too while servers save, and under strace), drain
// --follow and autodrain.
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
#include <random>
#include <set>

#include "cli/autodrain.h"
#include "cli/drain.h"
#include "cli/markdown_export.h"
#include "cli/pending_file.h"
#include "json/json_writer.h"
#include "platform/unique_fd.h"
#include "store/inbox_row.h"
#include "support/files.h"
#include "support/lock_table.h"
#include "support/runner.h"
#include "support/requests.h"
#include "support/server_process.h"
#include "support/strace.h"
#include "support/temp_dir.h"
#include "support/lock_table.h"
#include "support/thread_state.h"
#include "support/unavailable.h"

namespace {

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

const std::string kInitialize = testing_support::initializeLine("claude-ai", "0.1.0");
const std::string kPaused = "paused: MCP is paused in Mirrow (run mirrow-inbox resume)";
const std::string kDisabled = "disabled: MCP is disabled in Mirrow (run mirrow-inbox enable)";

std::string call(int id, const std::string& arguments) { return testing_support::saveCall(id, arguments); }

// A row as the server writes it, with a chosen time and id.
store::InboxRow makeRow(std::string content, std::optional<std::string> title, int serial,
                        std::string ts = "2026-12-16T09:30:05Z", std::string status = "ok") {
  char id[40];
  std::snprintf(id, sizeof id, "%08X-2E1A-4C47-9A55-3C1E5F0B7D21", 0x0B5F8D00u + static_cast<unsigned>(serial));
  return store::InboxRow{std::move(ts), id, "appendToInbox", std::move(content), std::move(title), "claude-ai",
                         "0.1.0", std::move(status)};
}

std::string lines(const std::vector<store::InboxRow>& rows) {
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

  // The inbox's flock, held shared as a reader holds it until the descriptor
  // is closed: a drain reads the inbox and then waits to empty it.
  platform::UniqueFd holdInboxLockShared() const {
    platform::UniqueFd reader(::open(pendingPath.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(reader && ::flock(reader.get(), LOCK_SH) == 0) << pendingPath;
    return reader;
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

// --- The command line --------------------------------------------------------

TEST_F(InboxCli, HelpVersionAndUsageErrors) {
  Finished help = inbox({"--help"});
  EXPECT_EQ(help.exitStatus(), 0);
  // Where to read on: the manual page on Linux, the guide the zip and the
  // bundle carry on Windows (the release's checks find it there).
  EXPECT_THAT(help.out, HasSubstr(testing_support::underRunner()
                                      ? "See docs\\mirrow-inbox.md in the zip's or the bundle's folder."
                                      : "See mirrow-inbox(1)."));
  for (const char* sub : {"status", "init", "pause", "resume", "disable", "enable", "list", "drain", "watch"}) {
    EXPECT_THAT(help.out, HasSubstr(sub));
    Finished subHelp = inbox({sub, "--help"});
    EXPECT_EQ(subHelp.exitStatus(), 0) << sub;
    EXPECT_THAT(subHelp.out, HasSubstr(std::string("Usage: mirrow-inbox ") + sub)) << sub;
    EXPECT_EQ(subHelp.err, "") << sub;
  }
  Finished version = inbox({"--version"});
  EXPECT_EQ(version.exitStatus(), 0);
  EXPECT_EQ(version.out, "mirrow-inbox 1.3.0\n");

  // Each usage error says what is wrong, then where the help for that
  // subcommand is.
  struct UsageError {
    std::vector<std::string> arguments;
    std::string what;
    std::string helpFor;
  };
  const UsageError usageErrors[] = {
      {{"frobnicate"}, "unknown subcommand: frobnicate", ""},
      {{"list", "--bogus"}, "The following argument was not expected: --bogus", " list"},
      {{"status", "extra"}, "The following argument was not expected: extra", " status"},
      {{"drain"}, "--to DIR or --jsonl FILE is required", " drain"},
      {{"drain", "--to", "a", "--jsonl", "b"}, "--to excludes --jsonl", " drain"},
      {{"drain", "--to"}, "--to: 1 required DIR missing", " drain"},
      {{"-q", "drain", "--follow", "--jsonl"}, "--jsonl: 1 required FILE missing", " drain"},
      {{"show"}, "ID is required", " show"},
      {{"autodrain"}, "A subcommand is required", " autodrain"},
      {{"autodrain", "on"}, "--to is required", " autodrain on"},
  };
  for (const UsageError& wrong : usageErrors) {
    SCOPED_TRACE(::testing::PrintToString(wrong.arguments));
    Finished finished = inbox(wrong.arguments);
    EXPECT_EQ(finished.exitStatus(), 2);
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err,
              "mirrow-inbox: " + wrong.what + "\nRun `mirrow-inbox" + wrong.helpFor + " --help` for more.\n");
  }
  // With no subcommand at all, the usage is the reminder.
  Finished bare = inbox({});
  EXPECT_EQ(bare.exitStatus(), 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_THAT(bare.err, ::testing::StartsWith("See, steer and collect"));
  EXPECT_THAT(bare.err, HasSubstr("\nSubcommands:\n"));
}

// Names in any script reach the system whole, from the command line and
// from XDG_DATA_HOME alike (a Windows program's C runtime has its arguments
// in the ANSI code page, where "é" is another letter and 日本語 is "???").
TEST_F(InboxCli, NamesInAnyScriptReachTheSystemWhole) {
  const store::InboxRow kept = makeRow("kept", "Kept", 1), removed = makeRow("removed", "Removed", 2);
  for (const std::string name : {"notes été", "日本語", "Заметки", "notes 📝"}) {
    SCOPED_TRACE(name);
    const std::string dataHome = home / (name + " data");
    fs::create_directories(dataHome + "/mirrow");
    writeFile(dataHome + "/mirrow/inbox-pending.jsonl", lines({kept, removed}));
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + programPath(dataHome), "TZ=UTC"};

    Finished status = inbox({"status"}, env);
    EXPECT_THAT(status.out, HasSubstr("shared directory\t" + programPath(dataHome + "/mirrow") + "\n"));
    EXPECT_THAT(inbox({"show", shortRowId(kept.rowId)}, env).out, HasSubstr("\nkept\n"));
    // The word given comes back as it was given.
    EXPECT_EQ(inbox({"show", name}, env).err,
              "mirrow-inbox: no pending note has a row id beginning with " + name + " (see `mirrow-inbox list`)\n");
    Finished rm = inbox({"rm", shortRowId(removed.rowId)}, env);
    EXPECT_EQ(rm.exitStatus(), 0) << rm.err;
    EXPECT_EQ(readFile(dataHome + "/mirrow/inbox-pending.jsonl"), lines({kept}));

    const std::string notes = home / (name + " notes");
    Finished drain = inbox({"drain", "--to", programPath(notes)}, env);
    EXPECT_EQ(drain.exitStatus(), 0) << drain.err;
    EXPECT_THAT(drain.out, HasSubstr("moved 1 note to " + programPath(notes) + "\n"));
    EXPECT_EQ(exportedNotes(notes).count(kept.rowId), 1u);

    writeFile(dataHome + "/mirrow/inbox-pending.jsonl", lines({kept}));
    const std::string archive = home / (name + " ☕.jsonl");
    Finished archived = inbox({"drain", "--jsonl", programPath(archive)}, env);
    EXPECT_EQ(archived.exitStatus(), 0) << archived.err;
    EXPECT_EQ(archived.out, "moved 1 row to " + programPath(archive) + "\n");
    EXPECT_TRUE(fs::exists(archive) && readFile(archive) == lines({kept}));
  }
}

// An XDG_DATA_HOME that the server does not use is named by status, with
// why, rather than left to look as if it were used: cmd's `set
// XDG_DATA_HOME="C:\x"` keeps its quotes, and a relative path or an empty
// value counts for nothing.
TEST_F(InboxCli, StatusNamesAnXdgDataHomeItDoesNotUseAndWhy) {
  const std::string absolute = programPath(home / "elsewhere");
  const std::string relative = testing_support::underRunner() ? "notes\\rel" : "notes/rel";
  struct Case {
    std::string value;
    std::string says, why;
  };
  const Case cases[] = {
      {"", "XDG_DATA_HOME is set but empty, so it is not used", "empty"},
      {"\"" + absolute + "\"",
       "XDG_DATA_HOME is not used: its value \"" + absolute +
           "\" is in quotes, which stay part of it (set it without them)",
       "quoted"},
      {relative, "XDG_DATA_HOME is not used: " + relative + " is a relative path, and only an absolute one counts",
       "relative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + c.value, "HOME=" + home.path()};
    Finished status = inbox({"status"}, env);
    EXPECT_EQ(status.exitStatus(), 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("\t" + c.says + "\n"));
    // The value as the JSON writer writes it: a backslash, a quote and a solidus escaped.
    std::string json;
    for (const char ch : c.value) json += std::string(ch == '\\' || ch == '"' || ch == '/' ? 1 : 0, '\\') + ch;
    EXPECT_THAT(inbox({"status", "--json"}, env).out,
                HasSubstr(R"("ignored_xdg_data_home":{"value":")" + json + R"(","why":")" + c.why + R"("},)"));
  }
  // One that is used is not named.
  EXPECT_THAT(inbox({"status"}).out, ::testing::Not(HasSubstr("not used")));
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("ignored_xdg_data_home":null,)"));
}

TEST_F(InboxCli, AMissingSharedDirectoryPointsAtInit) {
  fs::remove(container);
  const std::string missing =
      "mirrow-inbox: " + programContainer + ": No such file or directory (create it with `mirrow-inbox init`)\n";
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"list"}, {"drain", "--to", home / "out"}, {"pause"}, {"resume"}, {"disable"}, {"enable"}, {"watch"}}) {
    Finished run = inbox(arguments);
    EXPECT_EQ(run.exitStatus(), 1) << arguments[0];
    EXPECT_EQ(run.err, missing) << arguments[0];
  }
  EXPECT_FALSE(fs::exists(home / "out"));

  Finished status = inbox({"status"});
  EXPECT_EQ(status.exitStatus(), 0);
  EXPECT_THAT(status.out, HasSubstr("does not exist yet: the first save makes it"));
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("directory_exists":false)"));

  Finished init = inbox({"init"});
  EXPECT_EQ(init.exitStatus(), 0);
  EXPECT_EQ(init.out, "created " + programContainer + "\n");
  if (!testing_support::underRunner()) {  // access lists on Windows, not modes
    EXPECT_EQ(fs::status(container).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  Finished again = inbox({"init"});
  EXPECT_EQ(again.exitStatus(), 0);
  EXPECT_EQ(again.out, "already there: " + programContainer + "\n");
  EXPECT_EQ(inbox({"list"}).exitStatus(), 0);

  // Missing parents are made too; without any usable variable there is nothing to make.
  const std::string deeper = home / "a/b";
  EXPECT_EQ(inbox({"init"}, {{"XDG_DATA_HOME=" + programPath(deeper)}}).exitStatus(), 0);
  EXPECT_TRUE(fs::is_directory(deeper + "/mirrow"));
  // (Windows has a place of its own to fall back on, the local application data folder.)
  if (testing_support::underRunner()) return;
  Finished nowhere = inbox({"init"}, {{"PATH=/usr/bin", "XDG_DATA_HOME=relative"}});
  EXPECT_EQ(nowhere.exitStatus(), 1);
  EXPECT_EQ(nowhere.err, "mirrow-inbox: no shared directory: neither XDG_DATA_HOME nor HOME is set to an absolute path\n");
}

// Before the first save, status says what that save will do with the shared
// directory's place, and the save does it.
TEST_F(InboxCli, StatusSaysWhatTheFirstSaveWillDo) {
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string directoryLine;  // under the path; empty for none
    std::string serverLine;
    bool saves;
  };
  const std::string saving = "server\tsaving\n";
  const std::string failing = "server\tfailing (every save fails until the shared directory can be made)\n";
  const std::string moveIt = ", not a directory: move it away, and the next save makes the directory\n";
  const Case cases[] = {
      {"missing", [] {}, "\tdoes not exist yet: the first save makes it (`mirrow-inbox init` makes it now)\n", saving,
       true},
      {"a symbolic link to a directory",
       [&] {
         fs::create_directory(home / "synced");
         fs::create_directory_symlink(home / "synced", container);
       },
       "", saving, true},
      {"a file", [&] { writeFile(container, ""); }, "\t" + programContainer + " is a regular file" + moveIt, failing,
       false},
      {"a symbolic link to nothing", [&] { fs::create_symlink(home / "unmounted", container); },
       "\t" + programContainer + " is a symbolic link to nothing" + moveIt, failing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wine shows a Windows program the file a symbolic link points to, or nothing.
    if (testing_support::underRunner() && c.name == "a symbolic link to nothing") continue;
    fs::remove_all(container);
    fs::remove_all(home / "synced");
    c.plant();
    Finished status = inbox({"status"});
    EXPECT_EQ(status.exitStatus(), 0);
    EXPECT_THAT(status.out, HasSubstr("shared directory\t" + programContainer + "\n" + c.directoryLine + c.serverLine));
    const std::string answer = save(call(1, R"({"content":"x"})"));
    EXPECT_EQ(answer.starts_with(R"({"id":1,"jsonrpc":"2.0","result":)"), c.saves) << answer;
  }
}

TEST_F(InboxCli, SaysWhatIsWrongWithTheSharedDirectoryAndItsMarkers) {
  fs::remove(container);
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::vector<std::string> arguments;
    int status;
    std::string out, err;  // expected within
    // A Unix link or mode: Wine shows a Windows program what a link leads
    // to, and Windows guards a directory with an access list.
    bool linuxOnly = false;
  };
  const Case cases[] = {
      {"init on a link to nothing", [&] { fs::create_symlink(home / "nowhere", container); }, {"init"}, 1, "",
       container + " is a symbolic link to nothing, not a directory", true},
      {"init on a plain file", [&] { writeFile(container, ""); }, {"init"}, 1, "",
       programContainer + " is a regular file, not a directory"},
      {"init on a directory others can write to",
       [&] {
         fs::create_directory(container);
         fs::permissions(container, fs::perms::all);
       },
       {"init"}, 0, "already there: " + container,
       "mirrow-inbox: warning: " + container + " can be written by other users", true},
      {"status of a directory others can write to",
       [&] {
         fs::create_directory(container);
         fs::permissions(container, fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec);
       },
       {"status"}, 0, container + " can be written by other users", "", true},
      {"resume with a full directory as the marker",
       [&] { fs::create_directories(container + "/mcp-paused.flag/inside"); }, {"resume"}, 1, "",
       programPath(container + "/mcp-paused.flag") + ": rmdir: Directory not empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.linuxOnly && testing_support::underRunner()) continue;
    fs::remove_all(container);
    c.plant();
    Finished run = inbox(c.arguments);
    EXPECT_EQ(run.exitStatus(), c.status) << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.out));
    EXPECT_THAT(run.err, HasSubstr(c.err));
    if (c.name == "init on a link to nothing") {
      EXPECT_FALSE(fs::exists(container));
    }
  }
  fs::remove_all(container);
  fs::create_directory(container);
  fs::permissions(container, fs::perms::owner_all);
  Finished privateStatus = inbox({"status", "--json"});
  EXPECT_THAT(privateStatus.out, HasSubstr(R"("directory_writable_by_others":false)"));
  EXPECT_THAT(inbox({"status"}).out, ::testing::Not(HasSubstr("other users")));
}

// XDG_DATA_HOME pointed into another user's folder: the server refuses the
// inbox there, and so does every subcommand that would read or move its
// notes, naming the owner; status warns.
TEST_F(InboxCli, ASharedDirectoryOfAnotherUserIsRefusedAndStatusWarns) {
  SKIP_UNDER_RUNNER("a directory of another Linux user (chown)");
  if (::geteuid() != 0) SKIP_OUTSIDE_CI("only root can make a directory of another user");
  constexpr uid_t kNobody = 65534;
  const std::string theirs = lines({makeRow("someone else's", "Theirs", 1)});
  writeFile(pendingPath, theirs);
  ASSERT_EQ(::chown(pendingPath.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(container.c_str(), kNobody, kNobody), 0);
  const std::string owned = container + ": owned by another user (uid 65534), whose notes are not yours; " +
                            "point XDG_DATA_HOME at a directory of your own";
  const std::string out = home / "Notes";
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"list"},
           {"list", "--json"},
           {"show", "0b5f8d01"},
           {"rm", "0b5f8d01"},
           {"drain", "--to", out},
           {"drain", "--jsonl", out + ".jsonl"},
           {"drain", "--follow", "--to", out},
           {"watch"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    std::vector<std::string> command{MIRROW_INBOX_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ServerProcess process(environment(), command);
    // (A follower or watch that took the directory would run until stopped.)
    if (!process.waitForError(owned, 5000)) ::kill(process.pid(), SIGTERM);
    Finished run = process.finish();
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "mirrow-inbox: " + owned + "\n");
  }
  EXPECT_EQ(pending(), theirs);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(out + ".jsonl"));

  Finished status = inbox({"status"});
  EXPECT_EQ(status.exitStatus(), 0);
  EXPECT_THAT(status.out, HasSubstr("\t" + owned + "\n"));
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("directory_owned_by_another_user":true,)"));
  ASSERT_EQ(::chown(container.c_str(), ::geteuid(), ::getegid()), 0);
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("directory_owned_by_another_user":false,)"));
  EXPECT_EQ(inbox({"list"}).exitStatus(), 0);
}

// --- The switches, seen by a running server ----------------------------------

TEST_F(InboxCli, SwitchesReachARunningServerOnItsNextCallAndAreIdempotent) {
  ServerProcess server(environment());
  server.send(kInitialize);
  ASSERT_TRUE(server.waitForOutput(R"("id":0,)"));
  struct Step {
    std::string command;
    std::string says;
    std::string answer;  // to the call that follows; empty: saved
    bool paused, disabled;  // as status --json shows them afterwards
  };
  const Step steps[] = {
      {"pause",
       "paused: the server refuses saves from its next call on (undo with `mirrow-inbox resume`)\n"
       "each refused save is still written whole, as an audit row that `mirrow-inbox drain` sets aside in "
       "mirrow-set-aside.jsonl\n",
       errorAnswer(1, -32003, kPaused), true, false},
      {"pause", "already paused; nothing changed\n", errorAnswer(2, -32003, kPaused), true, false},
      {"disable",
       "disabled: the server refuses every call from its next one on (undo with `mirrow-inbox enable`)\n",
       errorAnswer(3, -32006, kDisabled), true, true},
      {"resume",
       "resumed: the server saves again from its next call on\n"
       "note: the server is still disabled; `mirrow-inbox enable` turns it back on\n",
       errorAnswer(4, -32006, kDisabled), false, true},
      {"resume", "not paused; nothing changed\nnote: the server is still disabled; `mirrow-inbox enable` turns it back on\n",
       errorAnswer(5, -32006, kDisabled), false, true},
      {"enable", "enabled: the server takes calls again from its next one on\n", "", false, false},
      {"enable", "not disabled; nothing changed\n", "", false, false},
  };
  int id = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    Finished flipped = inbox({step.command});
    EXPECT_EQ(flipped.exitStatus(), 0);
    EXPECT_EQ(flipped.out, step.says);
    EXPECT_EQ(flipped.err, "");
    const std::string status = inbox({"status", "--json"}).out;
    EXPECT_THAT(status, HasSubstr(step.disabled ? R"("disabled":true,)" : R"("disabled":false,)"));
    EXPECT_THAT(status, HasSubstr(step.paused ? R"("paused":true,)" : R"("paused":false,)"));
    ++id;
    server.send(call(id, R"({"content":"note )" + std::to_string(id) + R"("})"));
    const std::string idText = "\"id\":" + std::to_string(id) + ",";
    ASSERT_TRUE(server.waitForOutput(idText));
    const std::string out = server.outputSoFar();
    const size_t lineStart = out.rfind('\n', out.find(idText)) + 1;
    const std::string answer = out.substr(lineStart, out.find('\n', lineStart) - lineStart);
    if (step.answer.empty()) {
      EXPECT_THAT(answer, HasSubstr("Saved to Mirrow inbox"));
    } else {
      EXPECT_EQ(answer, step.answer);
    }
  }
  EXPECT_TRUE(server.finish().exitedWithZero());
  EXPECT_FALSE(fs::exists(container + "/mcp-paused.flag"));
  EXPECT_FALSE(fs::exists(container + "/mcp-disabled.flag"));
  // Two audit rows from the paused calls, two saved notes.
  const std::vector<std::string> rows = splitLines(pending());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_THAT(rows[0], HasSubstr(R"("content":"note 1")"));
  EXPECT_THAT(rows[0], HasSubstr(R"("status":"paused_by_user")"));
  EXPECT_THAT(rows[3], HasSubstr(R"("content":"note 7")"));
}

// The paused and disabled answers end with what the user runs to undo the
// switch; doing just that lets the next save through.
TEST_F(InboxCli, TheRefusalsNameTheCommandThatUndoesTheSwitch) {
  for (const std::string flip : {"pause", "disable"}) {
    SCOPED_TRACE(flip);
    ASSERT_EQ(inbox({flip}).exitStatus(), 0);
    const std::string refused = save(call(1, R"({"content":"x"})"));
    const size_t hint = refused.find("(run mirrow-inbox ");
    ASSERT_NE(hint, std::string::npos) << refused;
    const size_t from = hint + std::string("(run mirrow-inbox ").size();
    const std::string undo = refused.substr(from, refused.find(')', from) - from);
    EXPECT_EQ(undo, flip == "pause" ? "resume" : "enable");
    ASSERT_EQ(inbox({undo}).exitStatus(), 0);
    EXPECT_THAT(save(call(2, R"({"content":"y"})")), HasSubstr("Saved to Mirrow inbox"));
  }
}

// --- status and list ------------------------------------------------------------

TEST_F(InboxCli, StatusAndListShowNotesAuditRowsAndBrokenLines) {
  const store::InboxRow first = makeRow("Review Q3/Q4 budget\nbefore Friday", "Budget", 1, "2026-12-16T09:30:00Z");
  const store::InboxRow audit = makeRow("refused", std::nullopt, 2, "2026-12-16T09:31:00Z", "paused_by_user");
  const store::InboxRow second = makeRow("first line\x1b[31m red\nsecond line", std::nullopt, 3, "2026-12-16T10:45:00Z");
  const std::string torn = store::encodeRow(makeRow("never finished", std::nullopt, 4)).substr(0, 40);
  writeFile(pendingPath, lines({first}) + "garbage \x01 line\n" + lines({audit, second}) + torn);

  Finished status = inbox({"status"});
  EXPECT_EQ(status.exitStatus(), 0);
  EXPECT_THAT(status.out, HasSubstr("shared directory\t" + programContainer + "\n"));
  EXPECT_THAT(status.out, HasSubstr("server\tsaving\n"));
  EXPECT_THAT(status.out, HasSubstr("pending\t2 notes, "));
  EXPECT_THAT(status.out, HasSubstr("oldest 2026-12-16 09:30, newest 2026-12-16 10:45\n"));
  EXPECT_THAT(status.out, HasSubstr("audit rows\t1 save refused while paused\n"));
  EXPECT_THAT(status.out, HasSubstr("line 2\tunreadable line (not a row), 14 B;"));
  EXPECT_THAT(status.out, HasSubstr("line 5\ttorn last line (a save that never finished), 40 B;"));

  Finished json = inbox({"status", "--json"});
  EXPECT_THAT(json.out, HasSubstr(R"("audit_rows":1,)"));
  EXPECT_THAT(json.out, HasSubstr(R"("disabled":false,)"));
  EXPECT_THAT(json.out, HasSubstr(R"("newest":"2026-12-16T10:45:00Z","notes":2,"oldest":"2026-12-16T09:30:00Z"})"));
  EXPECT_THAT(json.out, HasSubstr(
                            R"("unreadable_lines":[{"bytes":14,"line":2,"torn":false},{"bytes":40,"line":5,"torn":true}]})"));

  Finished list = inbox({"list"});
  EXPECT_EQ(list.exitStatus(), 0);
  EXPECT_EQ(list.out,
            "0b5f8d01\t2026-12-16 09:30\t33\tclaude-ai\tBudget\n"
            "\tline 2\t14\t\tunreadable line (not a row)\n"
            "0b5f8d03\t2026-12-16 10:45\t31\tclaude-ai\tfirst line\\x1b[31m red\n"
            "\tline 5\t40\t\ttorn last line (a save that never finished)\n");

  Finished rows = inbox({"list", "--json"});
  EXPECT_EQ(rows.exitStatus(), 0);
  EXPECT_EQ(rows.out, lines({first, second}));
  EXPECT_EQ(rows.err, "mirrow-inbox: " + programInbox + ": line 2: unreadable line (not a row)\n" +
                          "mirrow-inbox: " + programInbox + ": line 5: torn last line (a save that never finished)\n");
  // Looking changes nothing.
  EXPECT_EQ(pending(), lines({first}) + "garbage \x01 line\n" + lines({audit, second}) + torn);
}

TEST_F(InboxCli, AlignsColumnsAndColoursOnlyForATerminal) {
  SKIP_UNDER_RUNNER("a terminal from script(1)");
  writeFile(pendingPath, lines({makeRow("Review Q3/Q4 budget\nbefore Friday", "Budget", 1, "2026-12-16T09:30:00Z")}) +
                             "garbage\n");
  if (!fs::exists("/usr/bin/script")) SKIP_OUTSIDE_CI("script (util-linux) is not installed");
  // script(1) gives the command a terminal as its standard output.
  const auto onTerminal = [&](std::vector<std::string> extra) {
    std::vector<std::string> env = environment();
    env.push_back("TERM=xterm");
    env.insert(env.end(), extra.begin(), extra.end());
    ServerProcess process(env, {"/usr/bin/script", "-qec", std::string(MIRROW_INBOX_BINARY) + " list", "/dev/null"});
    Finished finished = process.finish();
    EXPECT_TRUE(finished.exitedWithZero()) << finished.out;
    return finished.out;
  };
  EXPECT_EQ(onTerminal({}),
            "0b5f8d01  2026-12-16 09:30  33 B  claude-ai  Budget\r\n"
            "          line 2            7 B              \x1b[33munreadable line (not a row)\x1b[0m\r\n");
  EXPECT_EQ(onTerminal({"NO_COLOR=1"}),
            "0b5f8d01  2026-12-16 09:30  33 B  claude-ai  Budget\r\n"
            "          line 2            7 B              unreadable line (not a row)\r\n");
  // Through a pipe: tabs, no colour (see StatusAndListShowNotesAuditRowsAndBrokenLines).
  EXPECT_EQ(inbox({"list"}).out,
            "0b5f8d01\t2026-12-16 09:30\t33\tclaude-ai\tBudget\n\tline 2\t7\t\tunreadable line (not a row)\n");
}

TEST_F(InboxCli, StatusShowsTheEnvEntryHostsNeedForAnotherDataHome) {
  // The path as a JSON string in the entry: a Windows path's backslashes doubled.
  std::string quoted;
  for (const char c : programPath(home.path())) quoted += c == '\\' ? std::string(2, c) : std::string(1, c);
  EXPECT_THAT(inbox({"status"}).out, HasSubstr("\"env\": { \"XDG_DATA_HOME\": \"" + quoted + "\" }"));
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("host_env":{"XDG_DATA_HOME":")"));
  // (Windows' default place is the local application data folder, not one under HOME.)
  if (testing_support::underRunner()) return;
  // The default place needs no entry.
  fs::create_directories(home / ".local/share/mirrow");
  for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{
           {"HOME=" + home.path()}, {"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path() + "/.local/share/"}}) {
    Finished status = inbox({"status"}, env);
    EXPECT_THAT(status.out, ::testing::Not(HasSubstr("XDG_DATA_HOME")));
    EXPECT_THAT(inbox({"status", "--json"}, env).out, HasSubstr(R"("host_env":null)"));
  }
}

// --- drain ------------------------------------------------------------------------

TEST_F(InboxCli, DrainExportsATableOfNotesByteForByte) {
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  std::string longTitle;
  for (int i = 0; i < 40; ++i) longTitle += "long title " + family + " ";
  const std::vector<store::InboxRow> rows = {
      makeRow("a\r\nb\n\n---\ntrailing spaces   \n", "Review Q3/Q4 budget", 1),
      makeRow("x", "../../etc/passwd", 2),
      makeRow("x", ".hidden.", 3),
      makeRow("x", "\xF0\x9F\x93\x9D notes " + family, 4),
      makeRow("x", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAE\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 5),
      makeRow("x", longTitle, 6),
      makeRow("First line of the note\nand the rest \"quoted\" \\ \t", std::nullopt, 7),
      makeRow("one", "Same", 8),  // two notes, one title, one second
      makeRow("two", "Same", 9),
      makeRow("x", "[[Q3\xE2\x88\x95Q4]] #budget ^ref|alias in\xE2\x80\x8Bvisible", 10),
  };
  writeFile(pendingPath, lines(rows));
  const std::string out = home / "Notes/Inbox";

  Finished drain = inbox({"drain", "--to", programPath(out)});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  EXPECT_THAT(drain.out, HasSubstr("moved 10 notes to " + programPath(out) + "\n"));
  EXPECT_EQ(pending(), "");

  const auto notes = exportedNotes(out);
  ASSERT_EQ(notes.size(), rows.size());
  std::set<std::string> names;
  for (const store::InboxRow& row : rows) {
    SCOPED_TRACE(row.title.value_or(row.content));
    ASSERT_EQ(notes.count(row.rowId), 1u);
    ASSERT_EQ(notes.at(row.rowId).size(), 1u);
    const std::string& name = notes.at(row.rowId)[0];
    names.insert(name);
    EXPECT_THAT(drain.out, HasSubstr(programPath(out + "/" + name) + "\n"));
    EXPECT_TRUE(name.starts_with("2026-12-16-093005-")) << name;
    EXPECT_LE(name.size(), 140u) << name;
    EXPECT_EQ(name.find_first_of("/\\:*?\"<>| \t#[]^"), std::string::npos) << name;
    for (const char* unseen : {"\xE2\x80\xAE", "\xE2\x80\x8B", "\xE2\x88\x95"})
      EXPECT_EQ(name.find(unseen), std::string::npos) << name;
    // The content after the front matter, byte for byte, and the file ends
    // with a line feed.
    const std::string document = readFile(out + "/" + name);
    const size_t body = document.find("\n---\n") + 5;
    EXPECT_EQ(document.substr(body), row.content.ends_with('\n') ? row.content : row.content + "\n");
    EXPECT_THAT(document, HasSubstr("client_name: \"claude-ai\"\nclient_version: \"0.1.0\"\nsource: mirrow\n---\n"));
    EXPECT_THAT(document, HasSubstr("time: 2026-12-16T09:30:05Z\ncreated: 2026-12-16T09:30:05Z\n"));
  }
  EXPECT_EQ(names.size(), rows.size());
  EXPECT_EQ(notes.at(rows[0].rowId)[0], "2026-12-16-093005-Review-Q3-Q4-budget-0b5f8d01.md");
  EXPECT_EQ(notes.at(rows[1].rowId)[0], "2026-12-16-093005-etc-passwd-0b5f8d02.md");
  EXPECT_EQ(notes.at(rows[2].rowId)[0], "2026-12-16-093005-hidden-0b5f8d03.md");
  EXPECT_EQ(notes.at(rows[6].rowId)[0], "2026-12-16-093005-First-line-of-the-note-0b5f8d07.md");
  EXPECT_EQ(notes.at(rows[9].rowId)[0], "2026-12-16-093005-Q3-Q4-budget-ref-alias-invisible-0b5f8d0a.md");
  EXPECT_FALSE(fs::exists(out + "/mirrow-set-aside.jsonl"));

  // Nothing left: a second drain says so and changes nothing.
  Finished again = inbox({"drain", "--to", programPath(out)});
  EXPECT_EQ(again.exitStatus(), 0);
  EXPECT_EQ(again.out, "no notes pending\n");
  EXPECT_EQ(exportedNotes(out).size(), rows.size());
}

// Notes exported by an earlier version (other front matter, no final line
// feed, names that kept link syntax) and still pending after a drain that
// crashed: the next drain finds them and writes none of them again.
TEST_F(InboxCli, DrainFindsNotesExportedInTheFirstFormat) {
  struct Case {
    std::string title;
    std::string firstName;  // the name the earlier version gave
  };
  const Case cases[] = {
      {"Budget", "2026-12-16-093005-Budget-0b5f8d01.md"},
      {"C# [[links]] ^x", "2026-12-16-093005-C#-[[links]]-^x-0b5f8d02.md"},
      {"a\xE2\x88\x95" "b\xE2\x80\x8B" "c", "2026-12-16-093005-a\xE2\x88\x95" "b\xE2\x80\x8B" "c-0b5f8d03.md"},
  };
  const std::string out = home / "Notes";
  fs::create_directories(out);
  std::vector<store::InboxRow> rows;
  for (const Case& c : cases) {
    rows.push_back(makeRow("saved before", c.title, static_cast<int>(rows.size()) + 1));
    const store::InboxRow& row = rows.back();
    writeFile(out + "/" + c.firstName, "---\ntitle: \"" + c.title + "\"\ntime: " + row.ts + "\nrow_id: " + row.rowId +
                                           "\nclient_name: \"claude-ai\"\nclient_version: \"0.1.0\"\n---\n" +
                                           row.content);
  }
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.firstName);
  expectDrainFindsEachUnder(out, rows, names);
}

// A note without a title is named, and listed, after its first line with
// words: blank lines and code fences are skipped, heading markers left out.
TEST_F(InboxCli, NamesAndListTitlesSkipBlankLinesFencesAndHeadingMarkers) {
  struct Case {
    std::string content;
    std::string heading;   // as `list` shows it
    std::string fileName;  // between the time and the row id
  };
  const Case cases[] = {
      {"```python\nprint(\"hi\")\n```\n", "print(\"hi\")", "print(-hi-)"},
      {"\n\n  \t\r\nAfter blank lines\nmore", "After blank lines", "After-blank-lines"},
      {"## Budget for Q3 ##\nbody", "Budget for Q3", "Budget-for-Q3"},
      {"~~~\n\n   ~~~~ sh\n#   \nmake install\n~~~", "make install", "make-install"},
      {"#hashtag first\nrest", "#hashtag first", "hashtag-first"},
      {"```\n```\n\n", "", "note"},
      {"\u3000\n\u00a0\u2003\nAfter Unicode spaces", "After Unicode spaces", "After-Unicode-spaces"},
  };
  std::vector<store::InboxRow> rows;
  for (const Case& c : cases) rows.push_back(makeRow(c.content, std::nullopt, static_cast<int>(rows.size()) + 1));
  writeFile(pendingPath, lines(rows));

  Finished listed = inbox({"list"});
  ASSERT_EQ(listed.exitStatus(), 0) << listed.err;
  const std::vector<std::string> listLines = splitLines(listed.out);
  ASSERT_EQ(listLines.size(), rows.size()) << listed.out;
  const std::string out = home / "Notes";
  Finished drain = inbox({"drain", "--to", out});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  const auto notes = exportedNotes(out);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].content);
    EXPECT_EQ(listLines[i].substr(listLines[i].rfind('\t') + 1), cases[i].heading);
    EXPECT_EQ(notes.at(rows[i].rowId),
              std::vector<std::string>{"2026-12-16-093005-" + cases[i].fileName + "-" + shortRowId(rows[i].rowId) + ".md"});
  }
}

// Notes exported before names skipped markup, under the name their first
// line gave, and still pending after a drain that crashed: the next drain
// finds them and writes none of them again.
TEST_F(InboxCli, DrainFindsNotesExportedUnderTheirFirstLineNames) {
  struct Case {
    std::string content;
    std::string earlierName;  // between the time and the row id
  };
  const Case cases[] = {
      {"```python\nprint(1)\n```", "```python"},
      {"\nafter an empty line", "note"},
      {"\t\n~~~\ncode", "note"},
  };
  const std::string out = home / "Notes";
  fs::create_directories(out);
  std::vector<store::InboxRow> rows;
  std::vector<std::string> names;
  for (const Case& c : cases) {
    rows.push_back(makeRow(c.content, std::nullopt, static_cast<int>(rows.size()) + 1));
    names.push_back("2026-12-16-093005-" + c.earlierName + "-" + shortRowId(rows.back().rowId) + ".md");
  }
  // Two notes once shared the first name "note": the second was given the next one.
  names[2] = "2026-12-16-093005-note-" + shortRowId(rows[2].rowId, true) + ".md";
  writeFile(out + "/2026-12-16-093005-note-" + shortRowId(rows[2].rowId) + ".md",
            cli::markdownDocument(makeRow("another note", std::nullopt, 9)));
  for (size_t i = 0; i < rows.size(); ++i) writeFile(out + "/" + names[i], cli::markdownDocument(rows[i]));
  expectDrainFindsEachUnder(out, rows, names);
}

// The front matter of every exported note as PyYAML reads it: a line per
// file with the row id, then title, client_name and client_version in
// hexadecimal UTF-8 ("-" for a missing key), then source.
constexpr const char* kReadFrontMatter = R"(
import os, sys, yaml
for name in sorted(os.listdir(sys.argv[1])):
    if not name.endswith('.md'): continue
    text = open(os.path.join(sys.argv[1], name), encoding='utf-8', newline='').read()
    values = yaml.safe_load(text.split('---\n')[1])
    def hexed(key):
        return values[key].encode('utf-8', 'surrogatepass').hex() if key in values else '-'
    print(values['row_id'], hexed('title'), hexed('client_name'), hexed('client_version'), values['source'], sep='\t')
)";

std::string hexOf(std::string_view bytes) {
  std::string hex;
  for (const unsigned char byte : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

// Titles and client names with characters that YAML readers refuse or read
// as line breaks: every value reads back exactly through a YAML parser, and
// a later drain finds the notes it exported.
TEST_F(InboxCli, FrontMatterReadsBackExactlyThroughAYamlParser) {
  if (runProgram({"python3", "-c", "import yaml"}, {}).exitStatus() != 0)
    SKIP_OUTSIDE_CI("python3 with PyYAML is not installed (scripts/setup installs it)");
  const std::string values[] = {
      "Budget Q3",
      "it\xC3\xA2\xC2\x80\xC2\x99s",           // "it’s" decoded as Latin-1: C1 controls
      "\xC2\x80 to \xC2\x9F",                  // the first and last C1 control
      "next\xC2\x85line",                      // U+0085, a line break to YAML 1.1
      "line\xE2\x80\xA8" "and\xE2\x80\xA9" "paragraph",  // U+2028, U+2029
      "non\xEF\xBF\xBE" "characters\xEF\xBF\xBF",        // U+FFFE, U+FFFF
      "say \"hi\" \\ back\\",
      "tab\there\nline\r\x01\x1b[2J\x1f",
      "del\x7f",
      "\xF0\x9F\x93\x9D \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
      "  spaced: # not a comment  ",
      "",
  };
  std::vector<store::InboxRow> rows;
  for (const std::string& value : values) {
    rows.push_back(makeRow("x", value, static_cast<int>(rows.size()) + 1));
    rows.back().clientName = value;
    rows.back().clientVersion = value + "1.0";
  }
  rows.push_back(makeRow("untitled", std::nullopt, static_cast<int>(rows.size()) + 1));
  writeFile(pendingPath, lines(rows));
  const std::string out = home / "Notes";
  Finished drain = inbox({"drain", "--to", out});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;

  Finished read = runProgram({"python3", "-c", kReadFrontMatter, out}, {});
  ASSERT_EQ(read.exitStatus(), 0) << read.err;
  std::map<std::string, std::string> readBack;
  for (const std::string& line : splitLines(read.out)) readBack[line.substr(0, line.find('\t'))] = line;
  ASSERT_EQ(readBack.size(), rows.size()) << read.out;
  for (const store::InboxRow& row : rows) {
    SCOPED_TRACE(hexOf(row.title.value_or("-")));
    EXPECT_EQ(readBack[row.rowId], row.rowId + "\t" + (row.title ? hexOf(*row.title) : "-") + "\t" +
                                       hexOf(row.clientName) + "\t" + hexOf(row.clientVersion) + "\tmirrow");
  }

  // The same rows pending again (a drain that died before emptying the
  // inbox): every note is found, none written twice.
  writeFile(pendingPath, lines(rows));
  Finished again = inbox({"drain", "--to", out});
  ASSERT_EQ(again.exitStatus(), 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("(" + std::to_string(rows.size()) + " already there from an earlier drain)"));
  EXPECT_EQ(exportedNotes(out).size(), rows.size());
}

TEST_F(InboxCli, DrainToJsonLinesAppendsTheRowsVerbatim) {
  const std::vector<store::InboxRow> rows = {makeRow("a/b", "t", 1), makeRow("c", std::nullopt, 2, "2026-12-16T09:30:05Z",
                                                                            "paused_by_user")};
  const std::string archive = home / "archive.jsonl";
  writeFile(archive, "{\"earlier\":1}\n");
  writeFile(pendingPath, lines(rows) + "not a row\n");
  // Never onto the inbox itself, which the drain then empties.
  Finished ontoItself = inbox({"drain", "--jsonl", programInbox});
  EXPECT_EQ(ontoItself.exitStatus(), 1);
  EXPECT_EQ(ontoItself.err, "mirrow-inbox: " + programInbox + ": is the inbox itself\n" +
                                "mirrow-inbox: nothing was taken out of the inbox\n");
  EXPECT_EQ(pending(), lines(rows) + "not a row\n");

  Finished drain = inbox({"drain", "--jsonl", programPath(archive)});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  EXPECT_EQ(drain.out, "moved 2 rows to " + programPath(archive) + "; 1 entry that is not a note set aside in " +
                           programPath(home / "mirrow-set-aside.jsonl") + "\n");
  EXPECT_EQ(readFile(archive), "{\"earlier\":1}\n" + lines(rows));
  EXPECT_EQ(readFile(home / "mirrow-set-aside.jsonl"), "not a row\n");
  EXPECT_EQ(pending(), "");
}

// An archive of many megabytes is sent to the disk in stretches as it
// grows; what arrives is still every row, byte for byte, after what was there.
TEST_F(InboxCli, DrainToJsonLinesOfManyMegabytesArrivesWhole) {
  std::vector<store::InboxRow> rows;
  for (int serial = 1; serial <= 40; ++serial)
    rows.push_back(makeRow(std::string(512 * 1024, static_cast<char>('a' + serial % 26)), std::nullopt, serial));
  const std::string archive = home / "archive.jsonl";
  writeFile(archive, "{\"earlier\":1}\n");
  writeFile(pendingPath, lines(rows));
  Finished drain = inbox({"drain", "--jsonl", archive});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  EXPECT_TRUE(readFile(archive) == "{\"earlier\":1}\n" + lines(rows)) << "the archive differs";
  EXPECT_EQ(pending(), "");
}

TEST_F(InboxCli, DrainSetsTornAndUnreadableLinesAsideAndNeverLosesThem) {
  const store::InboxRow note = makeRow("kept", "Kept", 1);
  const store::InboxRow audit = makeRow("refused", std::nullopt, 2, "2026-12-16T09:30:05Z", "paused_by_user");
  const std::string torn = store::encodeRow(makeRow("cut", std::nullopt, 3)).substr(0, 50);
  writeFile(pendingPath, "garbage \xC3\x28\n" + lines({note, audit}) + torn);
  const std::string out = home / "out";

  Finished drain = inbox({"drain", "--to", programPath(out)});
  ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
  EXPECT_THAT(drain.out, HasSubstr("moved 1 note to " + programPath(out) +
                                   "; 3 entries that are not a note set aside in " +
                                   programPath(out + "/mirrow-set-aside.jsonl") + "\n"));
  const std::string setAside = "garbage \xC3\x28\n" + lines({audit}) + torn + "\n";
  EXPECT_EQ(readFile(out + "/mirrow-set-aside.jsonl"), setAside);
  EXPECT_EQ(exportedNotes(out).size(), 1u);
  EXPECT_EQ(pending(), "");

  // The same lines once more (a drain re-run after a crash): not set aside twice.
  writeFile(pendingPath, "garbage \xC3\x28\n" + lines({audit}) + torn);
  ASSERT_EQ(inbox({"drain", "--to", out}).exitStatus(), 0);
  EXPECT_EQ(readFile(out + "/mirrow-set-aside.jsonl"), setAside);
}

// A drain died having set aside the first of two identical unreadable
// lines: the rerun finds that one there, and sets the second aside after it.
TEST_F(InboxCli, ARerunSetsAsideTheSecondOfTwoIdenticalUnreadableLinesToo) {
  const std::string out = home / "out";
  const std::string setAside = out + "/mirrow-set-aside.jsonl";
  fs::create_directories(out);
  writeFile(setAside, "garbage\n");
  writeFile(pendingPath, "garbage\ngarbage\n" + lines({makeRow("kept", "Kept", 1)}));

  Finished rerun = inbox({"drain", "--to", out});
  ASSERT_EQ(rerun.exitStatus(), 0) << rerun.err;
  EXPECT_EQ(readFile(setAside), "garbage\ngarbage\n");
  EXPECT_EQ(exportedContents(out), (std::map<std::string, int>{{"kept\n", 1}}));
  EXPECT_EQ(pending(), "");
}

TEST_F(InboxCli, DrainWhileFourServersSaveLosesAndDuplicatesNothing) {
  constexpr int kServers = 4, kNotesEach = 30;
  std::vector<std::unique_ptr<ServerProcess>> servers = startSavingServers(kServers, kNotesEach);
  const std::string out = home / "out";
  // Drains run while the servers save, until every server has answered.
  int drains = 0;
  for (bool allAnswered = false; !allAnswered; ++drains) {
    Finished drain = inbox({"drain", "--to", out});
    ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
    allAnswered = true;
    for (auto& server : servers)
      allAnswered = allAnswered && server->waitForOutput("\"id\":" + std::to_string(kNotesEach) + ",", 0);
  }
  for (auto& server : servers) {
    Finished finished = server->finish();
    EXPECT_TRUE(finished.exitedWithZero());
    const std::vector<std::string> answers = splitLines(finished.out);
    EXPECT_EQ(answers.size(), kNotesEach + 1u);
    for (size_t i = 1; i < answers.size(); ++i) EXPECT_THAT(answers[i], HasSubstr("Saved to Mirrow inbox"));
  }
  ::testing::Test::RecordProperty("drains", drains);

  // Every note is in exactly one exported file or still pending; never both.
  expectEveryNoteOnce(out, kServers, kNotesEach);
}

// --- drains held up between their rounds --------------------------------------------
//
// A reader holds the inbox's lock shared: a drain reads and exports the rows
// there (its first round) and then waits to empty the file (its second).

// Meanwhile another program replaces the inbox whole (a file written aside
// and renamed over it, one row fewer) and two notes are saved into the new
// file: the second round goes through the new file from its start, however
// long it is.
TEST_F(InboxCli, ADrainHeldUpBetweenItsRoundsGoesThroughAReplacedInboxWhole) {
  SKIP_UNDER_RUNNER("the test's own flock and /proc/locks");
  const std::vector<store::InboxRow> rows = {makeRow("one", "One", 1), makeRow("two", "Two", 2),
                                             makeRow("three", "Three", 3)};
  writeFile(pendingPath, lines(rows));
  const ino_t first = inodeOf(pendingPath);
  platform::UniqueFd reader = holdInboxLockShared();
  const std::string out = home / "out";
  ServerProcess drain(environment(), inboxCommand({"drain", "--to", out}));
  ASSERT_TRUE(testing_support::waitForLockWaiter(drain.pid(), first));

  writeFile(container + "/next", lines({rows[0], rows[2]}));
  fs::rename(container + "/next", pendingPath);
  const std::string answers = save(call(1, R"({"content":"saved first"})") + call(2, R"({"content":"saved second"})"));
  EXPECT_EQ(std::count(answers.begin(), answers.end(), '\n'), 2) << answers;
  EXPECT_THAT(answers, ::testing::Not(HasSubstr("error"))) << answers;
  reader.reset();

  Finished drained = drain.finish();
  ASSERT_EQ(drained.exitStatus(), 0) << drained.err;
  // The rows read before the file was replaced, and both saved into it.
  const std::map<std::string, int> everyNoteOnce = {
      {"one\n", 1}, {"two\n", 1}, {"three\n", 1}, {"saved first\n", 1}, {"saved second\n", 1}};
  EXPECT_EQ(exportedContents(out), everyNoteOnce);
  EXPECT_FALSE(fs::exists(out + "/mirrow-set-aside.jsonl")) << readFile(out + "/mirrow-set-aside.jsonl");
  EXPECT_EQ(pending(), "");
}

// Meanwhile a second drain starts, into another folder: it waits for the
// first to end, finds the inbox empty, and no note is exported twice.
TEST_F(InboxCli, TwoDrainsAtOnceIntoTwoFoldersExportEachNoteOnce) {
  SKIP_UNDER_RUNNER("the test's own flock and /proc/locks");
  writeFile(pendingPath, lines({makeRow("one", "One", 1), makeRow("two", "Two", 2), makeRow("three", "Three", 3)}));
  const ino_t inboxFile = inodeOf(pendingPath), sharedDirectory = inodeOf(container);
  platform::UniqueFd reader = holdInboxLockShared();
  ServerProcess first(environment(), inboxCommand({"drain", "--to", home / "first"}));
  ASSERT_TRUE(testing_support::waitForLockWaiter(first.pid(), inboxFile));
  // The second one waits too: for the first drain, or to empty the inbox.
  ServerProcess second(environment(), inboxCommand({"drain", "--to", home / "second"}));
  ASSERT_TRUE(waitUntilDoneOrWaiting(second, "", {sharedDirectory, inboxFile}));
  reader.reset();

  Finished firstDone = first.finish(), secondDone = second.finish();
  EXPECT_EQ(firstDone.exitStatus(), 0) << firstDone.err;
  EXPECT_THAT(firstDone.out, HasSubstr("moved 3 notes to " + home / "first" + "\n"));
  EXPECT_EQ(secondDone.exitStatus(), 0) << secondDone.err;
  EXPECT_EQ(secondDone.out, "no notes pending\n");
  std::map<std::string, int> seen = exportedContents(home / "first");
  for (const auto& [content, count] : exportedContents(home / "second")) seen[content] += count;
  EXPECT_EQ(seen, (std::map<std::string, int>{{"one\n", 1}, {"two\n", 1}, {"three\n", 1}}));
  EXPECT_EQ(pending(), "");
}

// --- drain interrupted, under strace ------------------------------------------------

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

TEST_F(InterruptedDrain, NothingIsLostAndARerunMakesNoDuplicate) {
  struct Case {
    std::string mode;
    std::string inject;
    bool killed;
    std::string says = "Input/output error";  // when it fails instead
  };
  const Case cases[] = {
      {"--to", "renameat2:signal=SIGKILL:when=2", true},  // after the first note's file
      {"--to", "ftruncate:signal=SIGKILL", true},         // after every export, before emptying
      // Flushes, in order: the new export directory's entry (1), each note's
      // file (2 to 4), the set-aside file (5) and its directory (6), the
      // export directory (7), the emptied inbox (8).
      {"--to", "fsync:error=EIO:when=1", false},
      {"--to", "fsync:error=EIO:when=2", false},
      {"--to", "fsync:error=EIO:when=7", false},
      // A full disk at the second note's file (the sanitizers' own writes
      // rule out injecting into write).
      {"--to", "fsync:error=ENOSPC:when=3", false, "No space left on device"},
      {"--jsonl", "ftruncate:signal=SIGKILL", true},
      {"--jsonl", "fsync:error=EIO:when=1", false},  // the archive's flush fails
  };
  const std::vector<store::InboxRow> notes = {makeRow("one", "One", 1), makeRow("two", "Two", 2),
                                              makeRow("three", std::nullopt, 3)};
  const store::InboxRow audit = makeRow("refused", std::nullopt, 4, "2026-12-16T09:30:05Z", "paused_by_user");
  const std::set<std::string> noteIds{notes[0].rowId, notes[1].rowId, notes[2].rowId};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " " + c.inject);
    const std::string target = home / ("target-" + std::to_string(++round));
    const std::string targetPath = c.mode == "--to" ? target : target + ".jsonl";
    const std::string setAside = (c.mode == "--to" ? target : home.path()) + "/mirrow-set-aside.jsonl";
    fs::remove(home / "mirrow-set-aside.jsonl");
    writeFile(pendingPath, lines({notes[0], audit, notes[1], notes[2]}));

    Finished interrupted = tracedInbox(c.inject, {"drain", c.mode, targetPath});
    if (c.killed) {
      EXPECT_FALSE(interrupted.exitedWithZero()) << interrupted.err;
    } else {
      EXPECT_EQ(interrupted.exitStatus(), 1);
      EXPECT_THAT(interrupted.err, HasSubstr(c.says));
      EXPECT_THAT(interrupted.err, HasSubstr("nothing was taken out of the inbox"));
      // A note file that failed leaves no temporary file behind.
      if (c.mode == "--to" && fs::exists(target)) {
        for (const auto& entry : fs::directory_iterator(target))
          EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
      }
    }
    // Every row still pending (the file is emptied last), some maybe exported too.
    EXPECT_EQ(pending(), lines({notes[0], audit, notes[1], notes[2]}));

    Finished rerun = inbox({"drain", c.mode, targetPath});
    ASSERT_EQ(rerun.exitStatus(), 0) << rerun.err;
    EXPECT_EQ(pending(), "");
    if (c.mode == "--to") {
      const auto exported = exportedNotes(target);
      std::set<std::string> ids;
      for (const auto& [rowId, names] : exported) {
        EXPECT_EQ(names.size(), 1u) << rowId;
        ids.insert(rowId);
      }
      EXPECT_EQ(ids, noteIds);
      EXPECT_EQ(rowIdsIn(readFile(setAside)), std::multiset<std::string>{audit.rowId});
      for (const auto& entry : fs::directory_iterator(target))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    } else {
      EXPECT_EQ(rowIdsIn(readFile(targetPath)),
                (std::multiset<std::string>{notes[0].rowId, notes[1].rowId, notes[2].rowId, audit.rowId}));
    }
  }
}

// A drain of notes only: nothing but the export folder's own flush puts the
// new files' names on the disk. When that flush fails, nothing is taken out
// of the inbox.
TEST_F(InterruptedDrain, AFailingFlushOfTheExportFolderLeavesANotesOnlyInboxWhole) {
  const std::string rows = lines({makeRow("one", "One", 1), makeRow("two", std::nullopt, 2)});
  writeFile(pendingPath, rows);
  const std::string out = home / "out";
  fs::create_directories(out);
  Finished failed = tracedInbox("fsync:error=EIO:when=1", {"drain", "--to", out}, out);
  EXPECT_EQ(failed.exitStatus(), 1) << failed.out;
  EXPECT_THAT(failed.err, HasSubstr(out + ": fsync: Input/output error"));
  EXPECT_THAT(failed.err, HasSubstr("nothing was taken out of the inbox"));
  EXPECT_EQ(pending(), rows);
  EXPECT_FALSE(fs::exists(out + "/mirrow-set-aside.jsonl"));

  Finished rerun = inbox({"drain", "--to", out});
  ASSERT_EQ(rerun.exitStatus(), 0) << rerun.err;
  EXPECT_EQ(exportedContents(out), (std::map<std::string, int>{{"one\n", 1}, {"two\n", 1}}));
  EXPECT_EQ(pending(), "");
}

// Drains killed at random moments, again and again, while three servers
// save: in the end every note is exported exactly once.
TEST_F(InterruptedDrain, KilledAtRandomMomentsWhileServersSaveEveryNoteIsExportedOnce) {
  constexpr int kServers = 3, kNotesEach = 50;
  std::vector<std::unique_ptr<ServerProcess>> servers;
  for (int s = 0; s < kServers; ++s) {
    servers.push_back(std::make_unique<ServerProcess>(environment()));
    ASSERT_TRUE(servers.back()->send(kInitialize));
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // The calls at which a drain dies: each a step of its work that a crash
  // may cut (the Nth one of them, N at random).
  const char* steps[] = {"openat", "write", "fsync", "renameat2", "ftruncate", "pread64"};
  const std::string out = home / "out";
  int killed = 0;
  for (int n = 0; n < kNotesEach; ++n) {
    // Each server is handed its next note, and saves it while the drain runs.
    for (int s = 0; s < kServers; ++s)
      ASSERT_TRUE(servers[s]->send(call(n + 1, R"({"content":")" + savedContent("", s, n) + R"("})")));
    const std::string step = steps[random() % std::size(steps)];
    const std::string inject = step + ":signal=SIGKILL:when=" + std::to_string(1 + random() % 12);
    killed += tracedInbox(inject, {"drain", "--to", out}).exitedWithZero() ? 0 : 1;
  }
  ::testing::Test::RecordProperty("killed", killed);
  EXPECT_GT(killed, 0);
  for (auto& server : servers) {
    Finished finished = server->finish();
    EXPECT_TRUE(finished.exitedWithZero());
    EXPECT_EQ(splitLines(finished.out).size(), kNotesEach + 1u);
  }
  Finished last = inbox({"drain", "--to", out});
  ASSERT_EQ(last.exitStatus(), 0) << last.err;
  EXPECT_EQ(pending(), "");

  expectEveryNoteOnce(out, kServers, kNotesEach);
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_TRUE(entry.path().extension() == ".md") << entry.path();
}

// --- what drain never loses nor writes twice ----------------------------------------

TEST_F(InboxCli, ANoteWithAVeryLongTitleIsRecognisedOnEveryRerun) {
  // One user-perceived character: "a" and 40,000 combining accents (80 KB).
  std::string title = "a";
  for (int i = 0; i < 40000; ++i) title += "\xCC\x81";
  const store::InboxRow note = makeRow("body", title, 1);
  const std::string out = home / "out";
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    // The row still pending, as after a drain that died before emptying the inbox.
    writeFile(pendingPath, lines({note}));
    Finished drain = inbox({"drain", "--to", out});
    ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
    EXPECT_THAT(drain.out, HasSubstr(run == 1 ? "moved 1 note to " + out + "\n"
                                              : "moved 1 note to " + out + " (1 already there from an earlier drain)\n"));
    const auto notes = exportedNotes(out);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.at(note.rowId).size(), 1u);
    EXPECT_EQ(pending(), "");
  }
}

TEST_F(InboxCli, RowsSharingARowIdAreTwoNotesAndTheSameRowTwiceIsOne) {
  const store::InboxRow first = makeRow("the first text", "Same id", 1);
  store::InboxRow second = first;
  second.content = "the second text";
  // One id, and the shorter note's file is the start of the longer one's.
  const store::InboxRow longer = makeRow("abc\nmore", "Same id", 2);
  store::InboxRow shorter = longer;
  shorter.content = "abc";
  struct Case {
    std::string name;
    std::vector<store::InboxRow> rows;
    std::string toSays, jsonlSays;
    std::multiset<std::string> contents;
  };
  const Case cases[] = {
      {"two rows, one id", {first, second}, "moved 2 notes", "moved 2 rows", {"the first text", "the second text"}},
      {"one row twice", {first, first}, "moved 1 note", "moved 1 row", {"the first text"}},
      {"one id, one text the start of the other", {longer, shorter}, "moved 2 notes", "moved 2 rows",
       {"abc\nmore", "abc"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = home / ("out-" + std::to_string(++round));
    writeFile(pendingPath, lines(c.rows));
    Finished drain = inbox({"drain", "--to", out});
    ASSERT_EQ(drain.exitStatus(), 0) << drain.err;
    EXPECT_THAT(drain.out, HasSubstr(c.toSays + " to " + out + "\n"));
    std::multiset<std::string> exported;
    for (const auto& entry : fs::directory_iterator(out)) {
      // The body, without the line feed that ends the file.
      const std::string document = readFile(entry.path());
      const size_t body = document.find("\n---\n") + 5;
      exported.insert(document.substr(body, document.size() - body - 1));
    }
    EXPECT_EQ(exported, c.contents);

    // Again: found, not written twice.
    writeFile(pendingPath, lines(c.rows));
    ASSERT_EQ(inbox({"drain", "--to", out}).exitStatus(), 0);
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())),
              c.contents.size());

    const std::string archive = out + ".jsonl";
    writeFile(pendingPath, lines(c.rows));
    Finished jsonl = inbox({"drain", "--jsonl", archive});
    ASSERT_EQ(jsonl.exitStatus(), 0) << jsonl.err;
    EXPECT_EQ(jsonl.out, c.jsonlSays + " to " + archive + "\n");
    std::multiset<std::string> archived;
    for (const std::string& line : splitLines(readFile(archive))) archived.insert(store::decodeRow(line)->content);
    EXPECT_EQ(archived, c.contents);
    EXPECT_EQ(pending(), "");
  }
}

TEST_F(InboxCli, DrainRefusesTargetsThatAreNoFileOfItsOwnBeforeTakingAnythingOut) {
  const std::string other = home / "other.jsonl";
  const std::string fifo = home / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = home / "out";
  const std::string setAside = out + "/mirrow-set-aside.jsonl";
  struct Case {
    std::string name;
    std::function<void()> plant;  // what stands at the target beforehand
    std::vector<std::string> arguments;
    std::string says;
    // Devices, FIFOs and Unix links are no files a Windows program meets
    // (Wine shows it what a link leads to): only the hard links run there.
    bool underWineToo = false;
  };
  const std::string linkLoop = ": open: Too many levels of symbolic links (a symbolic link; give the file it points to)";
  const std::string hardLink = home / "hard.jsonl";
  const Case cases[] = {
      {"--jsonl /dev/stdout", [] {}, {"drain", "--jsonl", "/dev/stdout"}, "/dev/stdout" + linkLoop},
      {"--jsonl /dev/zero", [] {}, {"drain", "--jsonl", "/dev/zero"}, "/dev/zero: not a regular file"},
      {"--jsonl /dev/full", [] {}, {"drain", "--jsonl", "/dev/full"}, "/dev/full: not a regular file"},
      {"--jsonl a FIFO", [] {}, {"drain", "--jsonl", fifo}, fifo + ": not a regular file"},
      {"--jsonl a link", [&] { fs::create_symlink(other, home / "link.jsonl"); },
       {"drain", "--jsonl", home / "link.jsonl"}, home / "link.jsonl" + linkLoop},
      {"--jsonl a hard link to the inbox", [&] { fs::create_hard_link(pendingPath, hardLink); },
       {"drain", "--jsonl", programPath(hardLink)}, programPath(hardLink) + ": is the inbox itself", true},
      {"set-aside linked to another file", [&] { fs::create_symlink(other, setAside); },
       {"drain", "--to", out}, setAside + linkLoop},
      {"set-aside linked to the inbox", [&] { fs::create_symlink(pendingPath, setAside); },
       {"drain", "--to", out}, setAside + linkLoop},
      {"set-aside linked to /dev/zero", [&] { fs::create_symlink("/dev/zero", setAside); },
       {"drain", "--to", out}, setAside + linkLoop},
      {"set-aside a hard link to the inbox", [&] { fs::create_hard_link(pendingPath, setAside); },
       {"drain", "--to", programPath(out)}, programPath(setAside) + ": is the inbox itself", true},
  };
  const std::string rows = lines({makeRow("kept", "Kept", 1)}) + "not a row\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.underWineToo && testing_support::underRunner()) continue;
    fs::remove_all(out);
    fs::create_directories(out);
    writeFile(other, "earlier\n");
    writeFile(pendingPath, rows);
    c.plant();
    Finished drain = inbox(c.arguments);
    EXPECT_EQ(drain.exitStatus(), 1);
    EXPECT_EQ(drain.err, "mirrow-inbox: " + c.says + "\nmirrow-inbox: nothing was taken out of the inbox\n");
    EXPECT_EQ(drain.out, "");
    EXPECT_EQ(pending(), rows);
    EXPECT_EQ(readFile(other), "earlier\n");
    fs::remove(home / "link.jsonl");
    fs::remove(hardLink);
  }
  EXPECT_FALSE(fs::exists("/dev/mirrow-set-aside.jsonl"));
}

TEST_F(InboxCli, ClosedStandardDescriptorsNeverLetMessagesIntoTheInbox) {
  SKIP_UNDER_RUNNER("a POSIX shell that closes the program's descriptors");
  const std::string rows = lines({makeRow("kept", "Kept", 1)});
  const std::string notADirectory = home / "plain";
  writeFile(notADirectory, "");
  struct Case {
    std::string name;
    std::string command;  // run by sh -c, the binary as $0
    std::string pendingAfter;
  };
  const Case cases[] = {
      {"a failing drain, stderr closed", "exec \"$0\" drain --to " + notADirectory + "/out 2>&-", rows},
      {"a failing drain, stdout closed", "exec \"$0\" drain --to " + notADirectory + "/out >&-", rows},
      {"a drain, stdout closed", "exec \"$0\" drain --jsonl " + home / "archive.jsonl" + " >&-", ""},
      {"list, stdout and stderr closed", "exec \"$0\" list >&- 2>&-", rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(pendingPath, rows);
    ServerProcess process(environment(), {"/bin/sh", "-c", c.command, MIRROW_INBOX_BINARY});
    process.finish();
    EXPECT_EQ(pending(), c.pendingAfter);
  }

  // The server logs to stderr around every save.
  writeFile(pendingPath, "");
  ServerProcess server(environment(), {"/bin/sh", "-c", "exec \"$0\" 2>&-", MIRROW_BINARY});
  server.send(kInitialize + call(1, R"({"content":"saved"})") + call(2, R"({"content":"")"));
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  const std::vector<std::string> saved = splitLines(pending());
  ASSERT_EQ(saved.size(), 1u) << pending();
  EXPECT_EQ(store::decodeRow(saved[0])->content, "saved");
}

TEST_F(InboxCli, NothingIsPrintedWhileTheLockIsHeld) {
  SKIP_UNDER_RUNNER("/proc, the test's own flock and POSIX signals");
  // Each run prints more than the pipe holds, to a reader that does not read.
  std::vector<store::InboxRow> many;
  for (int i = 0; i < 200; ++i) many.push_back(makeRow("note", "Note " + std::to_string(i), i));
  const std::string big(70 * 1024, 'x');
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::function<void()> afterStart;  // makes it print
  };
  const Case cases[] = {
      {"drain", {"drain", "--to", home / "out"}, [] {}},
      {"list", {"list", "--json"}, [] {}},
      {"watch", {"watch", "--json"}, [&] { save(call(1, R"({"content":")" + big + R"("})")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(pendingPath, c.name == "watch" ? "" : lines(many));
    std::vector<std::string> command{MIRROW_INBOX_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    ServerProcess process(environment(), command, {.readOutputWhileSending = false});
    ASSERT_GE(::fcntl(process.outputFd(), F_SETPIPE_SZ, 4096), 0);
    if (c.name == "watch") {
      ASSERT_TRUE(process.waitForError("watching "));
    }
    c.afterStart();
    ASSERT_TRUE(testing_support::waitUntilBlockedWriting(process.pid(), 1));
    // Blocked on its output: a save goes through at once.
    const int fd = ::open(pendingPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock is held while printing";
    ::close(fd);
    ::kill(process.pid(), SIGTERM);
    process.finish();
  }
}

// --- watch ------------------------------------------------------------------------------

TEST_F(InboxCli, WatchShowsEachSavedNoteOnceWhileTheFileIsDrainedAndReplaced) {
  const store::InboxRow before = makeRow("saved before watching", std::nullopt, 1);
  writeFile(pendingPath, lines({before}));
  ServerProcess watch(environment(), inboxCommand({"watch", "--json"}));
  ASSERT_TRUE(watch.waitForError("watching " + programInbox));

  save(call(1, R"({"content":"first save"})"));
  ASSERT_TRUE(watch.waitForOutput(R"("content":"first save")"));

  // Drained, then saved into again.
  ASSERT_EQ(inbox({"drain", "--to", programPath(home / "out")}).exitStatus(), 0);
  save(call(1, R"({"content":"after the drain"})"));
  ASSERT_TRUE(watch.waitForOutput(R"("content":"after the drain")"));

  // Replaced by another file that keeps a row already shown.
  const std::string shown = splitLines(pending()).at(0);
  const store::InboxRow replacing = makeRow("in the new file", std::nullopt, 2);
  writeFile(container + "/next", shown + "\n" + lines({replacing}));
  fs::rename(container + "/next", pendingPath);
  ASSERT_TRUE(watch.waitForOutput(R"("content":"in the new file")"));

  // A torn tail is never shown; the next whole row is.
  {
    std::ofstream append(pendingPath, std::ios::app | std::ios::binary);
    append << R"({"client_name":"x","content":"half)";
  }
  save(call(1, R"({"content":"last save"})"));
  ASSERT_TRUE(watch.waitForOutput(R"("content":"last save")"));

  ::kill(watch.pid(), testing_support::stopSignal());
  Finished finished = watch.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  const std::vector<std::string> shownRows = splitLines(finished.out);
  ASSERT_EQ(shownRows.size(), 4u) << finished.out;
  const char* contents[] = {"first save", "after the drain", "in the new file", "last save"};
  for (size_t i = 0; i < 4; ++i) {
    const auto row = store::decodeRow(shownRows[i]);
    ASSERT_TRUE(row) << shownRows[i];
    EXPECT_EQ(row->content, contents[i]);
  }
}

// Stops `watch --json` with SIGTERM, as a user does: the contents of the
// notes it showed, in order.
std::vector<std::string> contentsShownUntilStopped(ServerProcess& watch) {
  ::kill(watch.pid(), SIGTERM);
  Finished finished = watch.finish();
  EXPECT_TRUE(finished.exitedWithZero()) << finished.err;
  std::vector<std::string> contents;
  for (const std::string& line : splitLines(finished.out)) contents.push_back(store::decodeRow(line)->content);
  return contents;
}

// A careless tool rewrites the inbox in place, without holding the lock from
// start to end: it empties the file, then writes the same rows back with one
// line changed, in two writes. watch looks after each step and shows only the
// changed line's note.
TEST_F(InboxCli, WatchShowsOnlyTheNewRowOfAFileRewrittenInPlace) {
  SKIP_UNDER_RUNNER("the test's own flock, /proc and POSIX signals");
  const std::vector<store::InboxRow> kept = {makeRow("first", std::nullopt, 1), makeRow("second", std::nullopt, 2),
                                             makeRow("third", std::nullopt, 3)};
  const store::InboxRow changed = makeRow("the changed line", std::nullopt, 4);
  writeFile(pendingPath, lines(kept));
  ServerProcess watch(environment(), inboxCommand({"watch", "--json"}));
  ASSERT_TRUE(watch.waitForError("watching " + pendingPath));

  const int fd = ::open(pendingPath.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat status {};
  ASSERT_EQ(::fstat(fd, &status), 0);
  // One step of the rewrite under the lock, then the lock let go and watch
  // seen looking at the file as that step left it.
  const auto step = [&](const std::function<void()>& change) {
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    change();
    ASSERT_TRUE(testing_support::waitForLockWaiter(watch.pid(), status.st_ino));
    ASSERT_EQ(::flock(fd, LOCK_UN), 0);
    ASSERT_TRUE(testing_support::waitUntilPolling(watch.pid()));
  };
  const std::string rewritten = lines({kept[0], changed, kept[2]});
  const size_t firstWrite = lines({kept[0]}).size() + 10;  // the first row and a part of the next
  step([&] { ASSERT_EQ(::ftruncate(fd, 0), 0); });
  step([&] { ASSERT_EQ(::pwrite(fd, rewritten.data(), firstWrite, 0), static_cast<ssize_t>(firstWrite)); });
  step([&] {
    const size_t rest = rewritten.size() - firstWrite;
    ASSERT_EQ(::pwrite(fd, rewritten.data() + firstWrite, rest, static_cast<off_t>(firstWrite)),
              static_cast<ssize_t>(rest));
  });
  ::close(fd);
  save(call(1, R"({"content":"saved after"})"));
  ASSERT_TRUE(watch.waitForOutput(R"("content":"saved after")"));

  EXPECT_EQ(contentsShownUntilStopped(watch), (std::vector<std::string>{"the changed line", "saved after"}));
}

// A drain empties the inbox and a note as long as the last one shown is
// saved before watch looks again (watch stopped between the steps): the file
// is as long as before and its one line starts where that note's did, but
// it holds another note, which is shown.
TEST_F(InboxCli, WatchShowsANoteAsLongAsTheLastOneSavedAfterADrainItDidNotSee) {
  SKIP_UNDER_RUNNER("POSIX signals and /proc");
  ServerProcess watch(environment(), inboxCommand({"watch", "--json"}));
  ASSERT_TRUE(watch.waitForError("watching " + pendingPath));
  save(call(1, R"({"content":"note one"})"));
  ASSERT_TRUE(watch.waitForOutput(R"("content":"note one")"));
  ASSERT_TRUE(testing_support::waitUntilPolling(watch.pid()));

  ASSERT_EQ(::kill(watch.pid(), SIGSTOP), 0);
  const auto stopped = [&] { return testing_support::threadState(watch.pid(), watch.pid()) == 'T'; };
  for (int waited = 0; !stopped() && waited < 20000; ++waited) ::usleep(1000);
  ASSERT_TRUE(stopped());
  ASSERT_EQ(inbox({"drain", "--to", home / "out"}).exitStatus(), 0);
  save(call(1, R"({"content":"note two"})"));
  ASSERT_EQ(::kill(watch.pid(), SIGCONT), 0);
  save(call(1, R"({"content":"saved after"})"));
  ASSERT_TRUE(watch.waitForOutput(R"("content":"saved after")"));

  EXPECT_EQ(contentsShownUntilStopped(watch), (std::vector<std::string>{"note one", "note two", "saved after"}));
}

// Starting on a big inbox, watch reads it a chunk at a time, each under a
// lock of its own, so a save waits for one chunk at most: traced, no lock
// watch holds covers more than a chunk (1 MiB) of reading.
TEST_F(InboxCli, WatchStartingOnABigInboxHoldsTheLockForOneChunkAtATime) {
  SKIP_UNDER_RUNNER("strace");
  if (const std::optional<std::string> why = whyStraceCannotTrace()) SKIP_OUTSIDE_CI(*why);
  std::string rows;
  for (int i = 0; rows.size() < 6 * 1024 * 1024; ++i)
    rows += store::encodeRow(makeRow(std::string(5000, 'x'), "Note " + std::to_string(i), i)) + "\n";
  writeFile(pendingPath, rows);
  const std::string trace = home / "watch.trace";
  std::vector<std::string> env = environment();
  std::erase_if(env, [](const std::string& variable) { return variable.starts_with("ASAN_OPTIONS="); });
  env.push_back(asanOptionsForTracing());
  ServerProcess traced(env, {"/usr/bin/strace", "-qq", "-s", "0", "-o", trace, "-e", "trace=flock,pread64",
                             MIRROW_INBOX_BINARY, "watch"});
  ASSERT_TRUE(traced.waitForError("watching " + pendingPath));
  // Stopped as a user stops it; strace ends with it.
  std::ifstream children("/proc/" + std::to_string(traced.pid()) + "/task/" + std::to_string(traced.pid()) +
                         "/children");
  pid_t watch = 0;
  ASSERT_TRUE(children >> watch);
  ::kill(watch, SIGTERM);
  EXPECT_TRUE(traced.finish().exitedWithZero());

  // "flock(3, LOCK_SH) = 0", "pread64(3, ""..., 1048576, 0) = 1048576", ...
  bool held = false;
  long readUnderOneLock = 0, mostUnderOneLock = 0, readInAll = 0;
  for (const std::string& line : splitLines(readFile(trace))) {
    const long result = std::atol(line.substr(line.rfind("= ") + 2).c_str());
    if (line.starts_with("flock(")) {
      held = line.find("LOCK_UN") == std::string::npos && result == 0;
      readUnderOneLock = 0;
    } else if (line.starts_with("pread64(") && result > 0) {
      readInAll += result;
      if (held) mostUnderOneLock = std::max(mostUnderOneLock, readUnderOneLock += result);
    }
  }
  EXPECT_GE(readInAll, static_cast<long>(rows.size())) << "watch did not read the whole inbox";
  EXPECT_GT(mostUnderOneLock, 0);
  EXPECT_LE(mostUnderOneLock, 1 << 20) << "bytes read under one lock";
}

// --- one note at a time: show and rm ------------------------------------------------

TEST_F(InboxCli, ShowAndRmNameOneRowByTheStartOfItsRowId) {
  const store::InboxRow budget = makeRow("Review Q3/Q4 budget\nbefore Friday", "Budget", 1, "2026-12-16T09:30:00Z");
  const store::InboxRow audit = makeRow("refused\x1b[2J", std::nullopt, 2, "2026-12-16T09:31:00Z", "paused_by_user");
  const store::InboxRow other = makeRow("first line\nsecond", std::nullopt, 0x13, "2026-12-16T10:45:00Z");
  const std::string torn = store::encodeRow(makeRow("never finished", std::nullopt, 4)).substr(0, 40);
  const std::string before = lines({budget}) + "garbage\n" + lines({audit, other}) + torn;
  writeFile(pendingPath, before);

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // what stdout holds (a part of it, for show without --json)
    std::string err;
  };
  const std::string budgetId = budget.rowId;
  const Case cases[] = {
      {{"show", "0b5f8d01"}, 0, "title\tBudget\n", ""},
      {{"show", "0B5F8D01-2e1a"}, 0, "row id\t" + budgetId + "\n\nReview Q3/Q4 budget\nbefore Friday\n", ""},
      {{"show", budgetId}, 0, "client\tclaude-ai 0.1.0\n", ""},
      {{"show", "0b5f8d02"}, 0, "status\tpaused_by_user (a save refused while paused)\n\nrefused\\x1b[2J\n", ""},
      {{"show", "0b5f8d01", "--json"}, 0, lines({budget}), ""},
      {{"show", "0b5f8d0"}, 1, "",
       "mirrow-inbox: 0b5f8d0 begins 2 row ids: " + shortRowId(budget.rowId, true) + " " +
           shortRowId(audit.rowId, true) + "; give more of it\n"},
      {{"show", "ffff"}, 1, "",
       "mirrow-inbox: no pending note has a row id beginning with ffff (see `mirrow-inbox list`)\n"},
      {{"rm", "0b5f8d"}, 1, "", "mirrow-inbox: 0b5f8d begins 3 row ids:"},
      {{"show"}, 2, "", "mirrow-inbox: ID is required\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Finished finished = inbox(c.arguments);
    EXPECT_EQ(finished.exitStatus(), c.status) << finished.err;
    // Nothing where a case expects nothing, else at least what it names.
    EXPECT_THAT(finished.out, c.out.empty() ? ::testing::Matcher<const std::string&>(::testing::IsEmpty())
                                            : HasSubstr(c.out));
    EXPECT_THAT(finished.err, c.err.empty() ? ::testing::Matcher<const std::string&>(::testing::IsEmpty())
                                            : HasSubstr(c.err));
  }
  // Looking and a refused rm change nothing.
  EXPECT_EQ(pending(), before);

  // rm takes out that one line; every other line stays byte for byte, the
  // unreadable one and the torn tail too.
  Finished removed = inbox({"rm", "0b5f8d13"});
  EXPECT_EQ(removed.exitStatus(), 0) << removed.err;
  EXPECT_EQ(removed.out, "removed 0b5f8d13 first line\n");
  EXPECT_EQ(pending(), lines({budget}) + "garbage\n" + lines({audit}) + torn);
  Finished quiet = inbox({"rm", "-q", "0b5f8d02"});
  EXPECT_EQ(quiet.exitStatus(), 0) << quiet.err;
  EXPECT_EQ(quiet.out + quiet.err, "");
  EXPECT_EQ(pending(), lines({budget}) + "garbage\n" + torn);
  // The file that takes the inbox's place is as private as the inbox.
  if (!testing_support::underRunner()) {  // access lists on Windows, not modes
    struct stat status {};
    ASSERT_EQ(::stat(pendingPath.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
  }
  EXPECT_EQ(inbox({"rm", "0b5f8d13"}).exitStatus(), 1);
}

// An empty prefix would name every row: `rm "$UNSET"` with one note pending
// must not remove it.
TEST_F(InboxCli, AnEmptyOrBlankRowIdIsAUsageErrorAndRemovesNothing) {
  const std::string before = lines({makeRow("the only note", "Only", 1)});
  writeFile(pendingPath, before);
  for (const char* subcommand : {"rm", "show"})
    for (const char* id : {"", "  ", "\t\n"}) {
      SCOPED_TRACE(std::string(subcommand) + " '" + id + "'");
      Finished finished = inbox({subcommand, id});
      EXPECT_EQ(finished.exitStatus(), 2);
      EXPECT_EQ(finished.out, "");
      EXPECT_THAT(finished.err, HasSubstr("an empty or blank row id names no note"));
    }
  EXPECT_EQ(pending(), before);
}

// rm replaces the inbox while servers save into it: a save waiting for the
// lock finds the new file, so no save is lost and no removed note comes back.
TEST_F(InboxCli, RmWhileFourServersSaveLosesNothing) {
  constexpr int kServers = 4, kNotesEach = 30, kSeeded = 20;
  std::vector<store::InboxRow> seeded;
  for (int i = 0; i < kSeeded; ++i) seeded.push_back(makeRow("seeded " + std::to_string(i), std::nullopt, 0x100 + i));
  writeFile(pendingPath, lines(seeded));
  std::vector<std::unique_ptr<ServerProcess>> servers = startSavingServers(kServers, kNotesEach);
  for (const store::InboxRow& row : seeded) {
    Finished removed = inbox({"rm", row.rowId});
    ASSERT_EQ(removed.exitStatus(), 0) << removed.err;
  }
  for (auto& server : servers) {
    Finished finished = server->finish();
    EXPECT_TRUE(finished.exitedWithZero());
    EXPECT_EQ(std::count(finished.out.begin(), finished.out.end(), '\n'), kNotesEach + 1);
    EXPECT_THAT(finished.out, ::testing::Not(HasSubstr("error")));
  }
  std::map<std::string, int> seen = pendingContents();
  expectEachSavedOnce(seen, kServers, kNotesEach);
  EXPECT_TRUE(seen.empty()) << seen.begin()->first;
}

// rm killed at each step, or failing at one: the inbox is the old file or
// the new one, whole; and the next save lands in it.
TEST_F(InterruptedDrain, RmKilledOrFailingAtEachStepLosesNothing) {
  struct Case {
    std::string inject;
    bool killed;
  };
  // rm's own steps, in order: the new file's write, its flush, the rename,
  // the directory's flush. (Its only other write, the last line it prints,
  // comes after all of them.) Failures are injected into the flush and the
  // rename only: a failing write would also hit the writes with which
  // AddressSanitizer probes memory, and a failing write takes the same way
  // out as a failing flush.
  const Case cases[] = {
      {"write:signal=SIGKILL:when=1", true},
      {"fsync:signal=SIGKILL:when=1", true},
      {"rename:signal=SIGKILL:when=1", true},
      {"fsync:signal=SIGKILL:when=2", true},
      {"write:signal=SIGKILL:when=2", true},
      {"fsync:error=EIO:when=1", false},
      {"rename:error=EACCES:when=1", false},
  };
  const std::vector<store::InboxRow> rows = {makeRow("one", "One", 1), makeRow("two", "Two", 2),
                                             makeRow("three", std::nullopt, 3)};
  const std::string old = lines(rows) + "garbage\n";
  const std::string removed = lines({rows[0], rows[2]}) + "garbage\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inject);
    writeFile(pendingPath, old);
    Finished rm = tracedInbox(c.inject, {"rm", "0b5f8d02"});
    if (c.killed) {
      EXPECT_EQ(rm.exitStatus(), -1) << rm.err;
      EXPECT_TRUE(pending() == old || pending() == removed) << pending();
    } else {
      EXPECT_EQ(rm.exitStatus(), 1);
      EXPECT_THAT(rm.err, HasSubstr("nothing was removed"));
      EXPECT_EQ(pending(), old);
      EXPECT_FALSE(fs::exists(pendingPath + ".mirrow-inbox.tmp"));
    }
    // A save after it lands in the file at the inbox's path, after the rest.
    const std::string left = pending();
    EXPECT_THAT(save(call(1, R"({"content":"after"})")), HasSubstr("Saved to Mirrow inbox"));
    const std::string now = pending();
    EXPECT_TRUE(now.starts_with(left)) << now;
    const auto last = store::decodeRow(splitLines(now).back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->content, "after");
  }
}

// rm while a drain is between its rounds (held there by a delay injected
// into its second open of the inbox): the drain has read the note already
// and exports it, so rm waits for it to end and says the note is not there,
// rather than "removed".
TEST_F(InterruptedDrain, RmWaitsForARunningDrainAndSaysWhatHappened) {
  const store::InboxRow note = makeRow("drained or removed", "Either", 1);
  writeFile(pendingPath, lines({note}));
  const std::string out = home / "out";
  auto drain = startTraced({"-e", "trace=openat", "-P", pendingPath, "-e", "inject=openat:delay_enter=5000000:when=2"},
                           {"drain", "--to", out});
  // The first round has exported the note once its file is there.
  const std::string exported = out + "/2026-12-16-093005-Either-0b5f8d01.md";
  for (int i = 0; i < 20000 && !fs::exists(exported); ++i) ::usleep(1000);
  ASSERT_TRUE(fs::exists(exported));

  Finished rm = inbox({"rm", "0b5f8d01"});
  EXPECT_EQ(rm.exitStatus(), 1);
  EXPECT_EQ(rm.out, "");
  EXPECT_EQ(rm.err, "mirrow-inbox: no pending note has a row id beginning with 0b5f8d01 (see `mirrow-inbox list`)\n");
  Finished drained = drain->finish();
  EXPECT_EQ(drained.exitStatus(), 0) << drained.err;
  EXPECT_EQ(drained.out, exported + "\nmoved 1 note to " + out + "\n");
  EXPECT_EQ(pending(), "");
}

// A drain stopped while it holds the drain lock (an injected SIGSTOP, as a
// drain hung on a dead network folder would hold it): rm and a second drain
// wait for it at most as long as a save waits for the inbox, the one on a
// terminal saying what it waits for, and then fail naming it. Continued, the
// stopped drain finishes its work.
TEST_F(InterruptedDrain, CommandsWaitingForAStoppedDrainGiveUpNamingIt) {
  if (!fs::exists("/usr/bin/script")) SKIP_OUTSIDE_CI("script (util-linux) is not installed");
  writeFile(pendingPath, lines({makeRow("held up", "Held", 1)}));
  const std::string log = home / "strace.log", out = home / "out";
  auto drain =
      startTraced({"-P", pendingPath, "-e", "inject=openat:signal=SIGSTOP:when=1"}, {"drain", "--to", out}, log);
  const pid_t stopped = waitForInjectedStop(log);
  ASSERT_NE(stopped, 0) << readFile(log);

  ServerProcess rm(environment(), inboxCommand({"rm", "0b5f8d01"}));
  std::vector<std::string> env = environment();
  env.push_back("TERM=xterm");
  const std::string command = std::string("'") + MIRROW_INBOX_BINARY + "' drain --to '" + home / "second" + "'";
  ServerProcess second(env, {"/usr/bin/script", "-qec", command, "/dev/null"});
  // (Waiting without a bound, they would wait until stopped.)
  if (!rm.waitForError("\n", 30000)) ::kill(rm.pid(), SIGKILL);
  if (!second.waitForOutput("try again", 30000)) ::kill(second.pid(), SIGKILL);
  Finished removed = rm.finish(), drainedToo = second.finish();
  ::kill(stopped, SIGCONT);

  const std::string holder = "another drain or rm (process " + std::to_string(stopped) + ": drain --to " + out + ")";
  const std::string refusal = "mirrow-inbox: " + holder + " still holds " + container +
                              " after 10 s; it may be stopped or hung: end it, then try again";
  EXPECT_EQ(removed.exitStatus(), 1);
  EXPECT_EQ(removed.out, "");
  EXPECT_EQ(removed.err, refusal + "\n");
  EXPECT_EQ(drainedToo.exitStatus(), 1);
  EXPECT_EQ(drainedToo.out, "mirrow-inbox: waiting for " + holder + " to finish (at most 10 s)\r\n" + refusal + "\r\n");
  Finished first = drain->finish();
  EXPECT_EQ(first.exitStatus(), 0) << first.err;
  EXPECT_EQ(exportedContents(out), (std::map<std::string, int>{{"held up\n", 1}}));
  EXPECT_EQ(pending(), "");
}

// Two rm at once and a save between them: the first rm stops (an injected
// SIGSTOP) right after reading the inbox; the second and the save wait for
// it, so neither undoes what the other did.
TEST_F(InterruptedDrain, TwoRmAtOnceWithASaveBetweenUndoNothing) {
  const std::vector<store::InboxRow> rows = {makeRow("one", "One", 1), makeRow("two", "Two", 2),
                                             makeRow("three", "Three", 3)};
  writeFile(pendingPath, lines(rows));
  const ino_t inboxFile = inodeOf(pendingPath), sharedDirectory = inodeOf(container);
  const std::string log = home / "strace.log";
  std::unique_ptr<ServerProcess> first =
      startTracedInbox("pread64:signal=SIGSTOP:when=1", {"rm", rows[1].rowId}, pendingPath, log);
  const pid_t stopped = waitForInjectedStop(log);
  ASSERT_NE(stopped, 0) << readFile(log);

  // Each goes through or waits (for the inbox's lock, or the shared
  // directory's); the first goes on only after both.
  ServerProcess second(environment(), inboxCommand({"rm", rows[0].rowId}));
  const bool secondSettled = waitUntilDoneOrWaiting(second, "removed ", {inboxFile, sharedDirectory});
  ServerProcess server(environment());
  const bool saveSettled = server.send(kInitialize + call(1, R"({"content":"saved between"})")) &&
                           waitUntilDoneOrWaiting(server, "Saved to Mirrow inbox", {inboxFile});
  ::kill(stopped, SIGCONT);
  EXPECT_TRUE(secondSettled);
  EXPECT_TRUE(saveSettled);

  Finished firstDone = first->finish(), secondDone = second.finish(), saved = server.finish();
  EXPECT_EQ(firstDone.exitStatus(), 0) << firstDone.err;
  EXPECT_EQ(firstDone.out, "removed 0b5f8d02 Two\n");
  EXPECT_EQ(secondDone.exitStatus(), 0) << secondDone.err;
  EXPECT_EQ(secondDone.out, "removed 0b5f8d01 One\n");
  EXPECT_THAT(saved.out, HasSubstr("Saved to Mirrow inbox"));
  EXPECT_EQ(pendingContents(), (std::map<std::string, int>{{"three", 1}, {"saved between", 1}}));
}

// --- drain --json, -q, --follow ------------------------------------------------------

// `text` as the project's JSON writer writes a string (the solidus as \/).
std::string jsonString(const std::string& text) {
  json::JSONWriter writer;
  writer.string(text);
  return writer.text();
}

TEST_F(InboxCli, DrainJsonPrintsOneObjectAndQuietPrintsNothing) {
  // Paths as the program spells them: it prints them back so.
  const std::string out = programPath(home / "Notes");
  const store::InboxRow one = makeRow("one", "One", 1), two = makeRow("two", "Two", 2);
  const store::InboxRow audit = makeRow("refused", std::nullopt, 3, "2026-12-16T09:30:05Z", "paused_by_user");
  writeFile(pendingPath, lines({one, audit}));
  Finished first = inbox({"drain", "--to", out, "--json"});
  ASSERT_EQ(first.exitStatus(), 0) << first.err;
  EXPECT_EQ(first.out, R"({"exported":[)" + jsonString(programPath(home / "Notes/2026-12-16-093005-One-0b5f8d01.md")) +
                           R"(],"set_aside":1,"skipped_duplicates":0})" "\n");
  // A note an earlier drain exported is counted, not listed.
  writeFile(pendingPath, lines({one, two}));
  Finished second = inbox({"drain", "--json", "--to", out});
  EXPECT_EQ(second.out, R"({"exported":[)" + jsonString(programPath(home / "Notes/2026-12-16-093005-Two-0b5f8d02.md")) +
                            R"(],"set_aside":0,"skipped_duplicates":1})" "\n");
  Finished none = inbox({"drain", "--to", out, "--json"});
  EXPECT_EQ(none.out, R"({"exported":[],"set_aside":0,"skipped_duplicates":0})" "\n");
  // Rows onto a JSON-lines file, one of them already there.
  const std::string archive = home / "archive.jsonl";
  writeFile(archive, lines({one}));
  writeFile(pendingPath, lines({one, two}) + "garbage\n");
  Finished rows = inbox({"drain", "--jsonl", programPath(archive), "--json"});
  EXPECT_EQ(rows.out, R"({"exported":[)" + jsonString(programPath(archive)) + R"(],"set_aside":1,"skipped_duplicates":1})" "\n");

  writeFile(pendingPath, lines({makeRow("three", "Three", 4)}));
  for (const std::vector<std::string>& quiet :
       {std::vector<std::string>{"-q", "drain", "--to", out}, {"drain", "--to", out, "--quiet"}}) {
    Finished finished = inbox(quiet);
    EXPECT_EQ(finished.exitStatus(), 0);
    EXPECT_EQ(finished.out + finished.err, "");
  }
  EXPECT_EQ(exportedNotes(home / "Notes").size(), 3u);
  // Errors still show.
  writeFile(pendingPath, lines({makeRow("four", "Four", 5)}));
  Finished failed = inbox({"-q", "drain", "--to", programPath(pendingPath)});
  EXPECT_EQ(failed.exitStatus(), 1);
  EXPECT_THAT(failed.err, HasSubstr("mirrow-inbox: "));
}

// The follower while servers save: every note is exported exactly once;
// killed with SIGKILL and started again, it loses and doubles nothing; a
// termination signal ends it with status 0.
TEST_F(InboxCli, DrainFollowMovesEveryNoteOnceAndSurvivesAKill) {
  constexpr int kServers = 3, kNotesEach = 25;
  const std::string out = home / "Notes";
  const std::vector<std::string> followCommand = inboxCommand({"drain", "--follow", "--to", programPath(out)});
  writeFile(pendingPath, lines({makeRow("pending before", std::nullopt, 1)}));
  auto follower = std::make_unique<ServerProcess>(environment(), followCommand);
  ASSERT_TRUE(follower->waitForOutput(programPath(out + "/2026-12-16-093005-pending-before-0b5f8d01.md") + "\n"));

  // Servers save while the follower drains; in the second round it is
  // killed half-way and started again.
  const auto saveFromServers = [&](int round, const std::function<void()>& meanwhile) {
    std::vector<std::unique_ptr<ServerProcess>> servers =
        startSavingServers(kServers, kNotesEach, "round " + std::to_string(round) + " ");
    meanwhile();
    for (auto& server : servers) EXPECT_TRUE(server->finish().exitedWithZero());
    // A last note, saved after all the others: once it is out, so are they.
    save(call(1, R"({"content":"last of round )" + std::to_string(round) + R"(","title":"Last )" +
                     std::to_string(round) + R"("})"));
    ASSERT_TRUE(follower->waitForOutput("-Last-" + std::to_string(round) + "-")) << follower->outputSoFar();
  };
  saveFromServers(1, [] {});
  saveFromServers(2, [&] {
    ::kill(follower->pid(), SIGKILL);
    EXPECT_EQ(follower->finish(false).exitStatus(), -1);
    follower = std::make_unique<ServerProcess>(environment(), followCommand);
  });

  std::map<std::string, int> seen = exportedContents(out);
  EXPECT_EQ(splitLines(pending()).size(), 0u);
  for (int round = 1; round <= 2; ++round)
    expectEachSavedOnce(seen, kServers, kNotesEach, "round " + std::to_string(round) + " ", "\n");
  EXPECT_EQ(seen, (std::map<std::string, int>{{"last of round 1\n", 1}, {"last of round 2\n", 1}, {"pending before\n", 1}}));

  ::kill(follower->pid(), testing_support::stopSignal());
  Finished stopped = follower->finish(false);
  EXPECT_EQ(stopped.exitStatus(), 0) << stopped.err;
}

// What the follower prints: on a terminal, once, what it follows, where it
// writes and how to stop it, then a line per note; in the journal (a pipe)
// the lines per note alone; with -q nothing. A wake that finds nothing (the
// first drain of an empty inbox, a blank line) prints nothing anywhere.
TEST_F(InboxCli, DrainFollowTellsEachNoteItMovesAndNothingWhenIdle) {
  if (!fs::exists("/usr/bin/script")) SKIP_OUTSIDE_CI("script (util-linux) is not installed");
  struct Case {
    std::string name;
    bool terminal;  // run under script(1), which gives it a terminal
    std::vector<std::string> options;
    bool toJsonLines;
  };
  const Case cases[] = {
      {"terminal", true, {}, false},
      {"terminal-quiet", true, {"-q"}, false},
      {"pipe", false, {}, false},
      {"pipe-jsonl", false, {}, true},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // (script(1) gives a Linux terminal, which no Windows program has.)
    if (c.terminal && testing_support::underRunner()) continue;
    const std::string target = home / (c.toJsonLines ? c.name + ".jsonl" : c.name);
    std::vector<std::string> arguments = c.options;
    for (const char* word : {"drain", "--follow", c.toJsonLines ? "--jsonl" : "--to"}) arguments.push_back(word);
    arguments.push_back(programPath(target));
    std::vector<std::string> env = environment();
    env.push_back("TERM=xterm");
    std::string command = std::string("'") + MIRROW_INBOX_BINARY + "'";
    for (const std::string& word : arguments) command += " '" + word + "'";
    ServerProcess follower(env, c.terminal ? std::vector<std::string>{"/usr/bin/script", "-qec", command, "/dev/null"}
                                           : inboxCommand(arguments));
    const pid_t named = waitForFollower();
    ASSERT_NE(named, 0) << follower.outputSoFar();
    // The follower itself: under script(1), the process the lock names.
    const pid_t pid = c.terminal ? named : follower.pid();
    // An empty wake: a blank line, which the follower takes out and finds nothing in.
    writeFile(pendingPath, "\n");
    for (int waited = 0; waited < 2000 && !pending().empty(); ++waited) ::usleep(10'000);
    EXPECT_EQ(pending(), "");
    const store::InboxRow note = makeRow("saved", "Saved " + c.name, ++serial);
    writeFile(pendingPath, lines({note}));
    const std::string noteFile = programPath(target + "/" + cli::markdownFileName(note));
    for (int waited = 0; waited < 2000 && !pending().empty(); ++waited) ::usleep(10'000);
    EXPECT_EQ(pending(), "");
    if (c.options.empty()) {
      EXPECT_TRUE(follower.waitForOutput(c.toJsonLines ? "moved 1 row" : noteFile)) << follower.outputSoFar();
    }
    ::kill(pid, testing_support::stopSignal());
    Finished stopped = follower.finish(false);
    EXPECT_EQ(stopped.exitStatus(), 0) << stopped.err;
    EXPECT_EQ(stopped.err, "");
    const std::string lineEnd = c.terminal ? "\r\n" : "\n";
    std::string expected;
    if (c.name == "terminal")
      expected = "following " + pendingPath + ": each note saved is moved to " + target + " (Ctrl-C stops)" + lineEnd +
                 noteFile + lineEnd;
    if (c.name == "pipe") expected = noteFile + "\n";
    if (c.name == "pipe-jsonl") expected = "moved 1 row to " + programPath(target) + "\n";
    EXPECT_EQ(stopped.out, expected);
    fs::remove(container + "/" + std::string(cli::kFollowerLockFileName));
  }
}

// Two followers would split the notes between their folders: a second one
// fails at once, naming the first; a follower killed with SIGKILL leaves no
// lock behind, and the next one runs.
TEST_F(InboxCli, OneFollowerAtATimeAndAKilledOneBlocksNone) {
  const std::string first = home / "A", second = home / "B";
  auto running = follow(first);
  const pid_t firstId = holderId(*running);
  ASSERT_NE(firstId, 0) << running->outputSoFar();
  for (const std::string& target : {second, first}) {
    SCOPED_TRACE(target);
    auto refused = follow(target);
    // (Without a refusal it would run until stopped.)
    if (!refused->waitForError("\n", 5000)) ::kill(refused->pid(), testing_support::stopSignal());
    Finished finished = refused->finish();
    EXPECT_EQ(finished.exitStatus(), 1);
    EXPECT_EQ(finished.err, followerRefusal(firstId, first));
  }
  save(call(1, R"({"content":"to A","title":"To A"})"));
  ASSERT_TRUE(running->waitForOutput("-To-A-"));

  ::kill(running->pid(), SIGKILL);
  EXPECT_EQ(running->finish(false).exitStatus(), -1);
  running = follow(second);
  ASSERT_NE(holderId(*running, firstId), 0) << running->outputSoFar();
  save(call(1, R"({"content":"to B","title":"To B"})"));
  ASSERT_TRUE(running->waitForOutput("-To-B-"));
  ::kill(running->pid(), testing_support::stopSignal());
  EXPECT_EQ(running->finish(false).exitStatus(), 0);
  EXPECT_EQ(exportedContents(first), (std::map<std::string, int>{{"to A\n", 1}}));
  EXPECT_EQ(exportedContents(second), (std::map<std::string, int>{{"to B\n", 1}}));
}

// A follower killed after naming a longer folder: the next one names itself
// in place of all it wrote, so a third is told of the live follower alone.
TEST_F(InboxCli, AFollowerRefusedNamesOnlyTheLiveOneAfterAKilledOneNamedMore) {
  const std::string killedTarget = home / "a folder whose name is longer than the next one's", liveTarget = home / "B";
  auto killed = follow(killedTarget);
  const pid_t killedId = holderId(*killed);
  ASSERT_NE(killedId, 0) << killed->outputSoFar();
  ::kill(killed->pid(), SIGKILL);
  killed->finish(false);
  auto live = follow(liveTarget);
  const pid_t liveId = holderId(*live, killedId);
  ASSERT_NE(liveId, 0) << live->outputSoFar();

  auto refused = follow(home / "C");
  if (!refused->waitForError("\n", 5000)) ::kill(refused->pid(), testing_support::stopSignal());
  EXPECT_EQ(refused->finish().err, followerRefusal(liveId, liveTarget));
  ::kill(live->pid(), testing_support::stopSignal());
  EXPECT_EQ(live->finish(false).exitStatus(), 0);
}

// Without a systemd user manager (as on this machine), `autodrain on` turns
// nothing on: it keeps no setting, fails, and says how to start the
// follower instead; status stays off. A setting an earlier version kept is
// shown, and `off` takes it away.
// The shared directory removed while the follower runs (its lock file with
// it): the follower says so, waits, and once the next save has made the
// directory again it holds the follower lock there, exports that note and
// every one after it.
TEST_F(InboxCli, TheFollowerWaitsForARemovedSharedDirectoryAndFollowsItAgain) {
  const std::string out = home / "Notes";
  ServerProcess follower(environment(), inboxCommand({"drain", "--follow", "--to", programPath(out)}));
  const pid_t firstId = waitForFollower(testing_support::underRunner() ? 0 : follower.pid());
  ASSERT_NE(firstId, 0) << follower.outputSoFar();
  save(call(1, R"({"content":"before","title":"Before"})"));
  ASSERT_TRUE(follower.waitForOutput("-Before-")) << follower.outputSoFar();

  fs::remove_all(container);
  ASSERT_TRUE(follower.waitForError("the shared directory was removed or moved; waiting for it to be made again\n"));
  EXPECT_THAT(save(call(1, R"({"content":"made it again","title":"Again"})")), HasSubstr("Saved to Mirrow inbox"));
  ASSERT_TRUE(follower.waitForOutput("-Again-")) << follower.outputSoFar();
  ASSERT_TRUE(follower.waitForError("following " + programInbox + " again\n"));
  EXPECT_EQ(waitForFollower(testing_support::underRunner() ? 0 : follower.pid()), firstId);
  save(call(1, R"({"content":"after","title":"After"})"));
  ASSERT_TRUE(follower.waitForOutput("-After-")) << follower.outputSoFar();

  ::kill(follower.pid(), testing_support::stopSignal());
  Finished stopped = follower.finish(false);
  EXPECT_EQ(stopped.exitStatus(), 0) << stopped.err;
  EXPECT_EQ(stopped.err, "mirrow-inbox: " + programContainer +
                             ": the shared directory was removed or moved; waiting for it to be made again\n"
                             "mirrow-inbox: following " + programInbox + " again\n");
  EXPECT_EQ(exportedContents(out),
            (std::map<std::string, int>{{"before\n", 1}, {"made it again\n", 1}, {"after\n", 1}}));
  EXPECT_EQ(pending(), "");
}

TEST_F(InboxCli, AutodrainWithoutAUserManagerKeepsNothingAndSaysWhatToRun) {
  if (fs::exists("/run/systemd/system")) GTEST_SKIP() << "systemd runs here: autodrain would start the real unit";
  std::vector<std::string> env = environment();
  env.push_back("XDG_CONFIG_HOME=" + programPath(home / "config"));
  const std::string setting = home / "config/mirrow/autodrain.env";
  const auto run = [&](const std::vector<std::string>& arguments) {
    return ServerProcess(env, inboxCommand(arguments)).finish();
  };
  const auto expectOff = [&] {
    EXPECT_THAT(run({"status"}).out, HasSubstr("\nautodrain\toff ("));
    EXPECT_THAT(run({"status", "--json"}).out, HasSubstr(R"("audit_rows":0,"autodrain":null,)"));
  };
  expectOff();

  // The folder as the shell the command is pasted into reads it: between
  // single quotes in a POSIX shell; between double quotes in cmd, where no
  // name holds a double quote.
  const bool windows = testing_support::underRunner();
  const std::string notes = home / (windows ? "My Notes/Inbox" : "My Notes/In \"box\"");
  const std::string word = windows ? "\"" + programPath(notes) + "\"" : "'" + notes + "'";
  const std::string why = windows ? "Windows has no user service manager to keep it running"
                                  : "no systemd user manager runs here to start mirrow-autodrain.service";
  // (Given with a separator at its end, which the command leaves out.)
  Finished on = run({"autodrain", "on", "--to", programPath(notes + "/")});
  EXPECT_EQ(on.exitStatus(), 1);
  EXPECT_EQ(on.out, "");
  EXPECT_EQ(on.err,
            "mirrow-inbox: autodrain stays off: " + why + ".\n" +
                "Start the follower yourself instead (from your session's autostart, say); it runs until stopped:\n"
                "  mirrow-inbox drain --follow --to " + word + "\n");
  EXPECT_FALSE(fs::exists(setting));
  expectOff();
  EXPECT_EQ(run({"autodrain", "off"}).out, "autodrain already off; nothing changed\n");
  if (windows) return;  // where no version of mirrow-inbox kept a setting

  // A setting kept before: shown, then taken away.
  fs::create_directories(home / "config/mirrow");
  writeFile(setting, cli::autodrainSettingText(notes, std::nullopt));
  EXPECT_THAT(run({"status"}).out, HasSubstr("\nautodrain\ton, to " + notes + " (systemd does not run here"));
  EXPECT_THAT(run({"status", "--json"}).out,
              HasSubstr(R"("autodrain":{"to":)" + jsonString(notes) + R"(,"unit_active":null},)"));
  Finished off = run({"autodrain", "off"});
  EXPECT_EQ(off.exitStatus(), 0) << off.err;
  EXPECT_EQ(off.out, "autodrain off; stop a follower you started yourself (Ctrl-C, or kill it)\n");
  EXPECT_FALSE(fs::exists(setting));
  expectOff();

  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"autodrain"}, {"autodrain", "on"}, {"autodrain", "on", "--to", "a\nb"}}) {
    EXPECT_EQ(run(wrong).exitStatus(), 2) << ::testing::PrintToString(wrong);
  }
  EXPECT_FALSE(fs::exists(setting));
}

// The follower command `autodrain on` prints where systemd does not run is
// pasted into a shell: run by sh, it hands mirrow-inbox (here a stand-in
// that writes down its arguments) the folder intact, whatever it is called;
// nothing in the name expands or runs.
TEST_F(InboxCli, AutodrainPrintsAFollowerCommandTheShellKeepsWhole) {
  SKIP_UNDER_RUNNER("a POSIX shell");
  if (fs::exists("/run/systemd/system")) GTEST_SKIP() << "systemd runs here: autodrain would start the real unit";
  const std::string bin = home / "bin", argumentsFile = home / "arguments";
  fs::create_directory(bin);
  writeFile(bin + "/mirrow-inbox", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ARGUMENTS\"\n");
  fs::permissions(bin + "/mirrow-inbox", fs::perms::owner_all);
  const char* folders[] = {"My Notes", "$HOME", "back\\slash\\n", "`touch ran`", "$(touch ran)", "it's", "'; touch ran",
                           "a \"b\" c", "*", "~user", "-x", "two  spaces ", "semi;colon&and|pipe>",
                           "Notizen \xC3\x9C" "berblick"};
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    const std::string notes = home / folder;
    fs::remove(home / "ran");
    Finished on = inbox({"autodrain", "on", "--to", notes},
                        std::vector<std::string>{"XDG_DATA_HOME=" + home.path(), "HOME=" + home.path(),
                                                 "XDG_CONFIG_HOME=" + (home / "config")});
    ASSERT_EQ(on.exitStatus(), 1) << on.out;
    const size_t start = on.err.find("\n  mirrow-inbox ");
    ASSERT_NE(start, std::string::npos) << on.err;
    const std::string line = on.err.substr(start + 1, on.err.find('\n', start + 1) - start - 1);
    fs::remove(argumentsFile);
    ServerProcess shell(serverEnvironment({"PATH=" + bin + ":/usr/bin:/bin", "HOME=" + home.path(),
                                           "ARGUMENTS=" + argumentsFile}),
                        {"/bin/sh", "-c", "cd \"$HOME\" && " + line});
    Finished ran = shell.finish();
    EXPECT_TRUE(ran.exitedWithZero()) << line << "\n" << ran.err;
    EXPECT_EQ(readFile(argumentsFile), std::string("drain\0--follow\0--to\0", 20) + notes + '\0') << line;
    EXPECT_FALSE(fs::exists(home / "ran")) << line;
  }
}

}  // namespace
