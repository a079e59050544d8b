// mirrow-inbox watch, and drain --follow: each saved note once, while the
// file is drained, replaced or rewritten; one follower at a time.

#include "process/inbox_cli.h"

namespace inbox_cli_testing {
namespace {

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

// --- drain --follow ------------------------------------------------------------------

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

}  // namespace
}  // namespace inbox_cli_testing
