// mirrow-inbox's command line, the switches as a running server sees them,
// and what status and list show.

#include "process/inbox_cli.h"

namespace inbox_cli_testing {
namespace {

// --- The command line --------------------------------------------------------

TEST_F(InboxCli, HelpVersionAndUsageErrors) {
  Finished help = inbox({"--help"});
  EXPECT_EQ(help.exitStatus(), 0);
  // Where to read on: the manual page on Linux, the guide the zip and the
  // bundle carry on Windows (the release's checks find it there).
  EXPECT_THAT(help.out, HasSubstr(testing_support::underRunner()
                                      ? "See docs\\mirrow-inbox.md in the zip's or the bundle's folder."
                                      : "See mirrow-inbox(1)."));
  // Both sides of the help are held together here: the general text has to name the subcommand,
  // and the subcommand's own --help has to exit 0 with its usage on stdout and nothing on stderr.
  for (const char* sub : {"status", "init", "pause", "resume", "disable", "enable", "list", "drain", "watch"}) {
    EXPECT_THAT(help.out, HasSubstr(sub));
    Finished subHelp = inbox({sub, "--help"});
    EXPECT_EQ(subHelp.exitStatus(), 0) << sub;
    EXPECT_THAT(subHelp.out, HasSubstr(std::string("Usage: mirrow-inbox ") + sub)) << sub;
    EXPECT_EQ(subHelp.err, "") << sub;
  }
  Finished version = inbox({"--version"});
  EXPECT_EQ(version.exitStatus(), 0);
  // The version is compared as a whole line, so raising the program's version means changing this
  // string too.
  EXPECT_EQ(version.out, "mirrow-inbox 1.3.0\n");

  // Each usage error says what is wrong, then where the help for that
  // subcommand is.
  struct UsageError {
    // The words passed to the program, without the program's own name.
    std::vector<std::string> arguments;
    // The message between "mirrow-inbox: " and the line break.
    std::string what;
    // Pasted straight after "mirrow-inbox" in the hint, so it brings its own leading space: "
    // list" gives "Run `mirrow-inbox list --help` for more."
    std::string helpFor;
  };
  // The hint follows the innermost subcommand that was recognised: "autodrain" alone points at
  // autodrain's help, "autodrain on" at the help of "autodrain on". A global -q ahead of drain
  // does not change that. An option without its value is reported by the name of what is missing,
  // DIR or FILE.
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
    // stderr is compared whole, so an extra line, such as a full usage text after the message,
    // would fail the case.
    EXPECT_EQ(finished.err,
              "mirrow-inbox: " + wrong.what + "\nRun `mirrow-inbox" + wrong.helpFor + " --help` for more.\n");
  }
  // With no subcommand at all, the usage is the reminder.
  Finished bare = inbox({});
  // Exit status 2 again, as for the errors above, but the text is the general help sent to stderr;
  // stdout stays empty so that a pipe receives nothing.
  EXPECT_EQ(bare.exitStatus(), 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_THAT(bare.err, ::testing::StartsWith("See, steer and collect"));
  EXPECT_THAT(bare.err, HasSubstr("\nSubcommands:\n"));
}

// Names in any script reach the system whole, from the command line and
// from XDG_DATA_HOME alike (a Windows program's C runtime has its arguments
// in the ANSI code page, where "é" is another letter and 日本語 is "???").
TEST_F(InboxCli, NamesInAnyScriptReachTheSystemWhole) {
  // The last argument shapes the row id: 1 and 2 give ids beginning 0b5f8d01 and 0b5f8d02, so the
  // short ids used below each match a single row.
  const store::InboxRow kept = makeRow("kept", "Kept", 1), removed = makeRow("removed", "Removed", 2);
  for (const std::string name : {"notes été", "日本語", "Заметки", "notes 📝"}) {
    SCOPED_TRACE(name);
    const std::string dataHome = home / (name + " data");
    fs::create_directories(dataHome + "/mirrow");
    writeFile(dataHome + "/mirrow/inbox-pending.jsonl", lines({kept, removed}));
    // The test itself opens files through dataHome, while a path handed to the program or expected
    // in its output goes through programPath. Keep the two apart when adding checks, since they
    // can differ under the runner.
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + programPath(dataHome), "TZ=UTC"};

    Finished status = inbox({"status"}, env);
    EXPECT_THAT(status.out, HasSubstr("shared directory\t" + programPath(dataHome + "/mirrow") + "\n"));
    // The line break before "kept" ties the match to the note's body, which show prints after a
    // blank line; the title "Kept" would not match.
    EXPECT_THAT(inbox({"show", shortRowId(kept.rowId)}, env).out, HasSubstr("\nkept\n"));
    // The word given comes back as it was given.
    EXPECT_EQ(inbox({"show", name}, env).err,
              "mirrow-inbox: no pending note has a row id beginning with " + name + " (see `mirrow-inbox list`)\n");
    // Removing one of the two rows leaves a single note, which is why the drain below must report
    // "moved 1 note".
    Finished rm = inbox({"rm", shortRowId(removed.rowId)}, env);
    EXPECT_EQ(rm.exitStatus(), 0) << rm.err;
    EXPECT_EQ(readFile(dataHome + "/mirrow/inbox-pending.jsonl"), lines({kept}));

    const std::string notes = home / (name + " notes");
    Finished drain = inbox({"drain", "--to", programPath(notes)}, env);
    EXPECT_EQ(drain.exitStatus(), 0) << drain.err;
    EXPECT_THAT(drain.out, HasSubstr("moved 1 note to " + programPath(notes) + "\n"));
    // The exported notes are looked up by row id, so this finds the note whatever file name it was
    // given.
    EXPECT_EQ(exportedNotes(notes).count(kept.rowId), 1u);

    // The drain into the directory has emptied the inbox, so the row is put back for the second
    // kind of drain.
    writeFile(dataHome + "/mirrow/inbox-pending.jsonl", lines({kept}));
    const std::string archive = home / (name + " ☕.jsonl");
    Finished archived = inbox({"drain", "--jsonl", programPath(archive)}, env);
    EXPECT_EQ(archived.exitStatus(), 0) << archived.err;
    // This form counts rows where the directory form counts notes; the two messages are worded
    // differently on purpose of the expectation, so do not share one string between them.
    EXPECT_EQ(archived.out, "moved 1 row to " + programPath(archive) + "\n");
    // The existence test comes first, so a missing archive fails the expectation without an
    // attempt to read it. The archive must then equal the inbox line byte for byte.
    EXPECT_TRUE(fs::exists(archive) && readFile(archive) == lines({kept}));
  }
}

// An XDG_DATA_HOME that the server does not use is named by status, with
// why, rather than left to look as if it were used: cmd's `set
// XDG_DATA_HOME="C:\x"` keeps its quotes, and a relative path or an empty
// value counts for nothing.
TEST_F(InboxCli, StatusNamesAnXdgDataHomeItDoesNotUseAndWhy) {
  // The quoted case is built from a path that would be accepted as it stands, so the quotes are
  // the one reason for its rejection.
  const std::string absolute = programPath(home / "elsewhere");
  const std::string relative = testing_support::underRunner() ? "notes\\rel" : "notes/rel";
  struct Case {
    std::string value;
    // says is the sentence in the plain output, why the short word that --json gives for the same
    // reason.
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
    // This environment takes the place of the fixture's. HOME is set so that a place for the
    // shared directory remains once XDG_DATA_HOME is turned down, and status can still exit 0.
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + c.value, "HOME=" + home.path()};
    Finished status = inbox({"status"}, env);
    EXPECT_EQ(status.exitStatus(), 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("\t" + c.says + "\n"));
    // The value as the JSON writer writes it: a backslash, a quote and a solidus escaped.
    std::string json;
    // The count is 1 or 0, so what goes before ch is one backslash or nothing: notes/rel becomes
    // notes\/rel.
    for (const char ch : c.value) json += std::string(ch == '\\' || ch == '"' || ch == '/' ? 1 : 0, '\\') + ch;
    EXPECT_THAT(inbox({"status", "--json"}, env).out,
                HasSubstr(R"("ignored_xdg_data_home":{"value":")" + json + R"(","why":")" + c.why + R"("},)"));
  }
  // One that is used is not named.
  EXPECT_THAT(inbox({"status"}).out, ::testing::Not(HasSubstr("not used")));
  // The member is present with null rather than left out, so a reader of the JSON can rely on
  // finding the key.
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("ignored_xdg_data_home":null,)"));
}

// Subcommands that need the shared directory fail with one common message, status reports its
// absence as an ordinary state, and init makes it. The order matters: the failures are checked
// while the directory is gone, and the last list shows that init has cured them.
TEST_F(InboxCli, AMissingSharedDirectoryPointsAtInit) {
  // fs::remove takes away a directory only when it is empty, so this depends on nothing having
  // been saved yet.
  fs::remove(container);
  const std::string missing =
      "mirrow-inbox: " + programContainer + ": No such file or directory (create it with `mirrow-inbox init`)\n";
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"list"}, {"drain", "--to", home / "out"}, {"pause"}, {"resume"}, {"disable"}, {"enable"}, {"watch"}}) {
    Finished run = inbox(arguments);
    EXPECT_EQ(run.exitStatus(), 1) << arguments[0];
    EXPECT_EQ(run.err, missing) << arguments[0];
  }
  // drain must notice the missing inbox directory before it makes its destination, or a failed run
  // would leave an empty folder behind.
  EXPECT_FALSE(fs::exists(home / "out"));

  Finished status = inbox({"status"});
  EXPECT_EQ(status.exitStatus(), 0);
  EXPECT_THAT(status.out, HasSubstr("does not exist yet: the first save makes it"));
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("directory_exists":false)"));

  Finished init = inbox({"init"});
  EXPECT_EQ(init.exitStatus(), 0);
  EXPECT_EQ(init.out, "created " + programContainer + "\n");
  if (!testing_support::underRunner()) {  // access lists on Windows, not modes
    // The mask keeps the nine permission bits and the comparison is exact: 0700, so the owner has
    // full access and group and others have none.
    EXPECT_EQ(fs::status(container).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // Running init a second time is a success with its own wording, so a setup script may repeat it.
  Finished again = inbox({"init"});
  EXPECT_EQ(again.exitStatus(), 0);
  EXPECT_EQ(again.out, "already there: " + programContainer + "\n");
  EXPECT_EQ(inbox({"list"}).exitStatus(), 0);

  // Missing parents are made too; without any usable variable there is nothing to make.
  const std::string deeper = home / "a/b";
  EXPECT_EQ(inbox({"init"}, {{"XDG_DATA_HOME=" + programPath(deeper)}}).exitStatus(), 0);
  // Neither a nor a/b existed, so init had three levels to make: a, then b, then mirrow.
  EXPECT_TRUE(fs::is_directory(deeper + "/mirrow"));
  // (Windows has a place of its own to fall back on, the local application data folder.)
  if (testing_support::underRunner()) return;
  Finished nowhere = inbox({"init"}, {{"PATH=/usr/bin", "XDG_DATA_HOME=relative"}});
  // A relative XDG_DATA_HOME counts for nothing and no HOME is given, so init has no place left
  // and exits 1 instead of making a directory relative to where it runs.
  EXPECT_EQ(nowhere.exitStatus(), 1);
  EXPECT_EQ(nowhere.err, "mirrow-inbox: no shared directory: neither XDG_DATA_HOME nor HOME is set to an absolute path\n");
}

// Before the first save, status says what that save will do with the shared
// directory's place, and the save does it.
TEST_F(InboxCli, StatusSaysWhatTheFirstSaveWillDo) {
  struct Case {
    std::string name;
    // Puts something, or nothing, at the shared directory's path once the loop has cleared it.
    std::function<void()> plant;
    std::string directoryLine;  // under the path; empty for none
    std::string serverLine;
    // Whether a real save succeeds afterwards, which is what serverLine has to have foretold.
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
    // remove_all on a symbolic link deletes the link and leaves its target, so the linked
    // directory needs a removal of its own. The clearing also drops the directory that an earlier
    // case's save made.
    fs::remove_all(container);
    fs::remove_all(home / "synced");
    c.plant();
    Finished status = inbox({"status"});
    EXPECT_EQ(status.exitStatus(), 0);
    // The three pieces are matched as one run of text, so the server line must follow directly on
    // the directory's lines. A link to a directory therefore passes only if status adds no remark
    // about it.
    EXPECT_THAT(status.out, HasSubstr("shared directory\t" + programContainer + "\n" + c.directoryLine + c.serverLine));
    // The save comes after status because a successful one makes the missing directory, and status
    // would then describe a different state.
    const std::string answer = save(call(1, R"({"content":"x"})"));
    EXPECT_EQ(answer.starts_with(R"({"id":1,"jsonrpc":"2.0","result":)"), c.saves) << answer;
  }
}

// Each case starts from a cleared path, plants one obstacle and runs one subcommand. Obstacles
// that make the job impossible give exit status 1; a directory that others can write to still
// works and gets a warning, on stderr from init and within the report from status.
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
  // Cases limited to Linux expect the plain container path, while those that also run under the
  // runner expect the program's form of it. In the last case the pause marker is itself a
  // directory with something in it: resume tries rmdir, which refuses a directory that is not
  // empty, so the switch stays on and the command must say so.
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
         // This makes mode 0730: write permission for the group is enough for the warning, without
         // any for others.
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
      // fs::exists follows the link, so this would turn true if init had made the directory the
      // link points to.
      EXPECT_FALSE(fs::exists(container));
    }
  }
  fs::remove_all(container);
  fs::create_directory(container);
  // The mode is set explicitly because create_directory applies the umask, and a loose umask would
  // make the private case fail.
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
  // The same number is written out in the expected message below, so the two have to change
  // together.
  constexpr uid_t kNobody = 65534;
  const std::string theirs = lines({makeRow("someone else's", "Theirs", 1)});
  writeFile(pendingPath, theirs);
  ASSERT_EQ(::chown(pendingPath.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(container.c_str(), kNobody, kNobody), 0);
  const std::string owned = container + ": owned by another user (uid 65534), whose notes are not yours; " +
                            "point XDG_DATA_HOME at a directory of your own";
  const std::string out = home / "Notes";
  // The list holds what reads notes, what moves them and what keeps running. Each of these has to
  // stop with the same message, with and without options.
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
    // The process is started directly rather than through inbox(), because the test needs its pid
    // to stop it. If the refusal does not appear in time, SIGTERM ends the process and the checks
    // below fail, instead of finish() waiting on a follower that keeps running.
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
  // The refusal has to come before a destination is made: neither the notes folder nor the archive
  // may exist.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(out + ".jsonl"));

  Finished status = inbox({"status"});
  EXPECT_EQ(status.exitStatus(), 0);
  EXPECT_THAT(status.out, HasSubstr("\t" + owned + "\n"));
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("directory_owned_by_another_user":true,)"));
  // Just the directory is given back; the inbox file still belongs to the other user. That list
  // then works shows that the directory's owner decides.
  ASSERT_EQ(::chown(container.c_str(), ::geteuid(), ::getegid()), 0);
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("directory_owned_by_another_user":false,)"));
  EXPECT_EQ(inbox({"list"}).exitStatus(), 0);
}

// --- The switches, seen by a running server ----------------------------------

TEST_F(InboxCli, SwitchesReachARunningServerOnItsNextCallAndAreIdempotent) {
  // One server process lives through the whole table, so a switch has to be noticed between two
  // calls; a server that looked at the switches once at its start would fail at the first step.
  ServerProcess server(environment());
  server.send(kInitialize);
  // The server has answered the initialize call before the first switch is flipped, so each change
  // reaches a server that is already running.
  ASSERT_TRUE(server.waitForOutput(R"("id":0,)"));
  struct Step {
    std::string command;
    std::string says;
    std::string answer;  // to the call that follows; empty: saved
    // The two switches are independent, so both can be on at once, as after step 3.
    bool paused, disabled;  // as status --json shows them afterwards
  };
  // Steps 3 and 4 fix the precedence: with both switches on, the answer is the disabled one
  // (-32006), and resuming clears paused without letting saves through. The repeated pause, resume
  // and enable must succeed and report that nothing changed.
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
  // Id 0 belongs to initialize, so the calls count from 1. The ids inside the expected error
  // answers are the steps' positions in the table, so inserting a step means renumbering those
  // after it.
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
    // The comma closes the number, so that a search for id 1 would not stop at id 10 if the table
    // grew.
    const std::string idText = "\"id\":" + std::to_string(id) + ",";
    ASSERT_TRUE(server.waitForOutput(idText));
    const std::string out = server.outputSoFar();
    // The output holds the answers to earlier calls too, so the line around this id is cut out.
    // rfind looks back for the line break before it; when there is none it returns npos, and
    // adding 1 wraps to 0, the start of the output.
    const size_t lineStart = out.rfind('\n', out.find(idText)) + 1;
    const std::string answer = out.substr(lineStart, out.find('\n', lineStart) - lineStart);
    if (step.answer.empty()) {
      EXPECT_THAT(answer, HasSubstr("Saved to Mirrow inbox"));
    } else {
      EXPECT_EQ(answer, step.answer);
    }
  }
  EXPECT_TRUE(server.finish().exitedWithZero());
  // A switch that is on is a marker file in the shared directory, so with both undone neither file
  // may be left.
  EXPECT_FALSE(fs::exists(container + "/mcp-paused.flag"));
  EXPECT_FALSE(fs::exists(container + "/mcp-disabled.flag"));
  // Two audit rows from the paused calls, two saved notes.
  const std::vector<std::string> rows = splitLines(pending());
  // Seven calls leave four rows: calls 1 and 2 were refused while paused and wrote audit rows,
  // calls 3 to 5 were refused while disabled and wrote nothing, and calls 6 and 7 were saved.
  // Hence rows[3] is note 7.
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
    // The command is read out of the refusal instead of being written here, so the text shown to
    // the user is what gets tried. From "(run mirrow-inbox resume)" the cut runs from after the
    // prefix to the closing bracket and gives "resume".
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
  // The line numbers expected below come from this order: the first note is 1, the garbage 2, the
  // audit row 3, the second note 4 and the torn tail 5. The garbage is 14 bytes without its line
  // break: 7 letters, a space, the control byte, a space and 4 letters.
  writeFile(pendingPath, lines({first}) + "garbage \x01 line\n" + lines({audit, second}) + torn);

  Finished status = inbox({"status"});
  EXPECT_EQ(status.exitStatus(), 0);
  EXPECT_THAT(status.out, HasSubstr("shared directory\t" + programContainer + "\n"));
  EXPECT_THAT(status.out, HasSubstr("server\tsaving\n"));
  // The audit row is a readable row but not a pending note, so it is left out of this count and
  // has a line of its own.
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
  // stdout carries the notes' stored lines and nothing else, so it can be read as JSON lines; the
  // broken lines are reported on stderr and do not change the exit status.
  EXPECT_EQ(rows.out, lines({first, second}));
  EXPECT_EQ(rows.err, "mirrow-inbox: " + programInbox + ": line 2: unreadable line (not a row)\n" +
                          "mirrow-inbox: " + programInbox + ": line 5: torn last line (a save that never finished)\n");
  // Looking changes nothing.
  EXPECT_EQ(pending(), lines({first}) + "garbage \x01 line\n" + lines({audit, second}) + torn);
}

// The same inbox is listed to a terminal, to a terminal with NO_COLOR and to a pipe, which
// separates the choice of layout from the choice of colour.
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
    // -q drops script's own messages, -e passes on the exit status of list so that the check below
    // means something, -c gives the command, and the recording goes to /dev/null.
    ServerProcess process(env, {"/usr/bin/script", "-qec", std::string(MIRROW_INBOX_BINARY) + " list", "/dev/null"});
    Finished finished = process.finish();
    EXPECT_TRUE(finished.exitedWithZero()) << finished.out;
    return finished.out;
  };
  // The terminal turns each line break into \r\n. Columns are padded with spaces to the widest
  // entry, and sizes gain a unit, "33 B" where the pipe gets 33. Colour encloses just the message
  // about the broken line, not its padding.
  EXPECT_EQ(onTerminal({}),
            "0b5f8d01  2026-12-16 09:30  33 B  claude-ai  Budget\r\n"
            "          line 2            7 B              \x1b[33munreadable line (not a row)\x1b[0m\r\n");
  // NO_COLOR takes away the escape sequences and nothing else: the columns stay aligned because
  // the output is still a terminal.
  EXPECT_EQ(onTerminal({"NO_COLOR=1"}),
            "0b5f8d01  2026-12-16 09:30  33 B  claude-ai  Budget\r\n"
            "          line 2            7 B              unreadable line (not a row)\r\n");
  // Through a pipe: tabs, no colour (see StatusAndListShowNotesAuditRowsAndBrokenLines).
  EXPECT_EQ(inbox({"list"}).out,
            "0b5f8d01\t2026-12-16 09:30\t33\tclaude-ai\tBudget\n\tline 2\t7\t\tunreadable line (not a row)\n");
}

// Hosts that start the server need XDG_DATA_HOME passed on when it leads somewhere other than the
// default, so status prints the entry to paste then, and leaves it out otherwise.
TEST_F(InboxCli, StatusShowsTheEnvEntryHostsNeedForAnotherDataHome) {
  // The path as a JSON string in the entry: a Windows path's backslashes doubled.
  std::string quoted;
  for (const char c : programPath(home.path())) quoted += c == '\\' ? std::string(2, c) : std::string(1, c);
  EXPECT_THAT(inbox({"status"}).out, HasSubstr("\"env\": { \"XDG_DATA_HOME\": \"" + quoted + "\" }"));
  // The check stops before the value because the JSON writer escapes a solidus as well, so the
  // text in quoted would not match on Linux.
  EXPECT_THAT(inbox({"status", "--json"}).out, HasSubstr(R"("host_env":{"XDG_DATA_HOME":")"));
  // (Windows' default place is the local application data folder, not one under HOME.)
  if (testing_support::underRunner()) return;
  // The default place needs no entry.
  fs::create_directories(home / ".local/share/mirrow");
  // Both environments lead to the same default place, the second by naming it outright with a
  // trailing slash. Comparing the raw strings would take that one for another data home.
  for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{
           {"HOME=" + home.path()}, {"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path() + "/.local/share/"}}) {
    Finished status = inbox({"status"}, env);
    EXPECT_THAT(status.out, ::testing::Not(HasSubstr("XDG_DATA_HOME")));
    EXPECT_THAT(inbox({"status", "--json"}, env).out, HasSubstr(R"("host_env":null)"));
  }
}

}  // namespace
}  // namespace inbox_cli_testing
