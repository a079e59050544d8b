// mirrow-inbox show and rm: one note at a time, named by the start of its
// row id; rm also while servers save, killed or failing under strace, and
// beside a running drain.

#include "process/inbox_cli.h"

namespace inbox_cli_testing {
namespace {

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

}  // namespace
}  // namespace inbox_cli_testing
