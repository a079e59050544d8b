// mirrow-inbox drain's two rounds under the lock: while servers save, held up
// between its rounds, killed or failing half-way under strace, and never
// printing while it holds the lock; what it tells (--json, -q).

#include "process/inbox_cli.h"

namespace inbox_cli_testing {
namespace {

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
  auto reader = holdInboxLockShared();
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
  auto reader = holdInboxLockShared();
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

// --- what drain prints, and when -----------------------------------------------------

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

// --- a drain that holds its lock too long --------------------------------------------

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

// --- drain --json, -q ----------------------------------------------------------------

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

}  // namespace
}  // namespace inbox_cli_testing
