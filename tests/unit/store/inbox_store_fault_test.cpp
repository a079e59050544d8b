// The inbox store under real faults and real competition: a file-size limit
// that cuts a write short, a disk that fills up, flush failures injected by
// strace into a process of its own, another process holding the lock, and a
// notes-app stand-in that drains the file while several processes append.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>
#include <utility>

#include "json/json_reader.h"
#include "store/inbox_store.h"
#include "support/child.h"
#include "support/files.h"
#include "support/lock_table.h"
#include "support/server_process.h"
#include "support/store_answer.h"
#include "support/strace.h"
#include "support/temp_dir.h"
#include "support/unavailable.h"

namespace store {
namespace {

using testing_support::cat;
using testing_support::Child;
using testing_support::describe;
using testing_support::exists;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::SharedDir;
using testing_support::waitForLockWaiter;
using testing_support::writeAllTo;
using testing_support::writeFile;

const std::regex kRowLine(
    R"re(\{"client_name":"[^"]*","client_version":"[^"]*","content":"([^"]*)","row_id":"[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}","status":"ok",(?:"title":"[^"]*",)?"tool":"appendToInbox","ts":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"\})re");

// The contents of the rows in `text`; fails the test on any line that is not
// a whole row, and on a missing final LF.
std::vector<std::string> rowContents(const std::string& text) {
  std::vector<std::string> contents;
  if (!text.empty()) {
    EXPECT_EQ(text.back(), '\n') << "torn last line";
  }
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::string line = text.substr(start, lf - start);
    std::smatch match;
    if (!std::regex_match(line, match, kRowLine)) {
      ADD_FAILURE() << "not a whole row: [" << line << "]";
      continue;
    }
    contents.push_back(match[1]);
  }
  return contents;
}

AppendResult appendOne(const SharedDir& dir, const std::string& content) {
  InboxStore store(dir.lookup());
  return store.append(content, std::nullopt, "c", "1", "ok");
}

bool isSuccess(const AppendResult& result) { return result.ok(); }

// --- A write cut short by the file-size limit -------------------------------

// Appends in a child whose file-size limit is `limit` bytes, with SIGXFSZ
// ignored as the server does; the answer of the store.
std::string appendUnderSizeLimit(const SharedDir& dir, rlim_t limit) {
  const std::optional<std::string> answer = runInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit fileSize{};
    ::getrlimit(RLIMIT_FSIZE, &fileSize);
    fileSize.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return std::string("setrlimit failed");
    return describe(appendOne(dir, std::string(300, 'x')));
  });
  return answer.value_or("no answer");
}

// A file-size limit cuts the row's write short (or refuses it): the file is
// left with its whole lines only, and no part of the row.
TEST(InboxStoreFault, AWriteCutShortByTheSizeLimitLeavesOnlyWholeLines) {
  const std::string rows = "{\"row\":1}\n{\"row\":2}\n";
  struct Case {
    std::string name;
    std::optional<std::string> before;  // nothing: no file yet
    size_t limit;
    std::string answer;
    std::string after;
  };
  const Case cases[] = {
      {"after whole lines", rows, rows.size() + 100, "-32005 store_write_failed: write: File too large", rows},
      {"after a torn tail", "{\"row\":1}\n{\"ro", 10 + 5, "-32005 store_write_failed: write: File too large",
       "{\"row\":1}\n"},
      {"into a new file", std::nullopt, 50, "-32005 store_write_failed: write: File too large", ""},
      {"at the limit already", rows, rows.size(), "-32005 store_write_failed: write: File too large", rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedDir dir;
    if (c.before) writeFile(dir.inbox(), *c.before);
    EXPECT_EQ(appendUnderSizeLimit(dir, c.limit), c.answer);
    ASSERT_TRUE(exists(dir.inbox()));
    EXPECT_EQ(readFile(dir.inbox()), c.after);
    // And the next append, without the limit, is a whole line after them.
    ASSERT_TRUE(isSuccess(appendOne(dir, "next")));
    const std::string next = readFile(dir.inbox());
    EXPECT_EQ(next.substr(0, c.after.size()), c.after);
    EXPECT_EQ(rowContents(next.substr(c.after.size())), std::vector<std::string>{"next"});
  }
}

// --- A full disk -------------------------------------------------------------

// Mounts a file system of `bytes` in memory over `directory`, seen by this
// process alone: a mount namespace of its own, and a user namespace too where
// the test does not run as root. Nothing when it is in place, else why not.
std::optional<std::string> mountSmallFileSystemOver(const std::string& directory, size_t bytes) {
  const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
  if (::unshare(CLONE_NEWNS) != 0) {
    if (errno != EPERM || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return cat({"unshare: ", std::strerror(errno)});
    // The same user inside, now allowed to mount in its own namespace.
    for (const auto& [file, text] : {std::pair{"setgroups", std::string("deny")},
                                     {"uid_map", cat({uid, " ", uid, " 1"})},
                                     {"gid_map", cat({gid, " ", gid, " 1"})}}) {
      const int fd = ::open(cat({"/proc/self/", file}).c_str(), O_WRONLY | O_CLOEXEC);
      const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) ::close(fd);
      if (!written) return cat({"/proc/self/", file, ": ", std::strerror(errno)});
    }
  }
  // Private, so that the mount never reaches the rest of the machine.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return cat({"mount: ", std::strerror(errno)});
  if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, cat({"size=", std::to_string(bytes)}).c_str()) != 0)
    return cat({"mount tmpfs: ", std::strerror(errno)});
  return std::nullopt;
}

// A disk that fills up while the row goes in is answered with the system's
// reason, and the file keeps only its whole lines.
TEST(InboxStoreFault, AFullDiskIsAnsweredWithTheSystemsReason) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (const size_t room : {size_t{100}, size_t{0}}) {
    SCOPED_TRACE(cat({"room for ", std::to_string(room), " bytes of the row"}));
    SharedDir dir;
    const std::optional<std::string> outcome = runInChild([&] {
      if (const std::optional<std::string> why = mountSmallFileSystemOver(dir.container(), 16 * page))
        return cat({"cannot mount: ", *why});
      // The inbox's last page has `room` bytes left; the filler takes all the others.
      const std::string before = std::string(page - room - 1, 'r') + "\n";
      writeFile(dir.inbox(), before);
      const std::string filler = dir.container() + "/filler";
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      const std::string block(page, 'f');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      ::close(fd);
      const std::string answer = describe(appendOne(dir, std::string(300, 'x')));
      const bool untouched = readFile(dir.inbox()) == before;
      // With room again, the next row follows the whole lines.
      ::unlink(filler.c_str());
      const bool next = isSuccess(appendOne(dir, "next")) && readFile(dir.inbox()).starts_with(before);
      return cat({answer, untouched ? " | untouched" : " | changed", next ? " | next saved" : " | next failed"});
    });
    ASSERT_TRUE(outcome);
    if (outcome->starts_with("cannot mount: ")) SKIP_OUTSIDE_CI(*outcome);
    EXPECT_EQ(*outcome, "-32005 store_write_failed: write: No space left on device | untouched | next saved");
  }
}

// --- Flush failures, injected by strace into the store_append helper --------

class InjectedFault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> why = testing_support::whyStraceCannotTrace()) SKIP_OUTSIDE_CI(*why);
  }

  // Runs the helper once under strace with the extra strace options; its
  // printed answer.
  std::string appendTraced(const std::vector<std::string>& straceOptions, const std::string& content,
                           const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> argv = wrapper;
    for (const char* word : {"strace", "-f", "-qq"}) argv.push_back(word);
    argv.insert(argv.end(), straceOptions.begin(), straceOptions.end());
    argv.push_back(STORE_APPEND_BINARY);
    argv.push_back(content);
    const testing_support::Finished run = testing_support::runProgram(
        argv, {"XDG_DATA_HOME=" + dir_.path(), testing_support::asanOptionsForTracing()});
    EXPECT_EQ(run.exitStatus(), 0);
    std::string out = run.out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  SharedDir dir_;
};

TEST_F(InjectedFault, FailedFlushKeepsTheWholeLineAndReportsIt) {
  const std::string before = "{\"row\":1}\n";
  writeFile(dir_.inbox(), before);
  EXPECT_EQ(appendTraced({"-o", "/dev/null", "--inject=fsync:error=EIO:when=1"}, "kept"),
            "-32005 store_write_failed: F_FULLFSYNC: Input/output error");
  const std::string after = readFile(dir_.inbox());
  ASSERT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(rowContents(after.substr(before.size())), std::vector<std::string>{"kept"});
}

TEST_F(InjectedFault, FailedFlushOfTheNewFilesDirectoryIsReportedTheSameWay) {
  // The first fsync (the file's) succeeds, the second (the directory's) fails.
  EXPECT_EQ(appendTraced({"-o", "/dev/null", "--inject=fsync:error=EIO:when=2"}, "new"),
            "-32005 store_write_failed: F_FULLFSYNC: Input/output error");
  EXPECT_EQ(rowContents(readFile(dir_.inbox())), std::vector<std::string>{"new"});
}

TEST_F(InjectedFault, FlushesTheDirectoryOnlyForANewOrEmptyFile) {
  const std::string log = dir_ / "strace.log";
  auto fsyncCount = [&] {
    const std::string text = readFile(log);
    int count = 0;
    for (size_t at = 0; (at = text.find("fsync(", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  ASSERT_EQ(appendTraced({"-o", log, "-e", "trace=fsync"}, "first").substr(0, 3), "ok ");
  EXPECT_EQ(fsyncCount(), 2) << "the file and its directory";
  ASSERT_EQ(appendTraced({"-o", log, "-e", "trace=fsync"}, "second").substr(0, 3), "ok ");
  EXPECT_EQ(fsyncCount(), 1) << "the file only";
  EXPECT_EQ(rowContents(readFile(dir_.inbox())), (std::vector<std::string>{"first", "second"}));
}

// A first save makes the shared directory: the new directory's entry is
// flushed into its parent before the row goes in, or a power loss could take
// the directory, and the confirmed row in it, away. strace's path filter
// shows the flushes of the two directories alone (-y names each one's path).
TEST_F(InjectedFault, AFirstSaveFlushesTheDirectoryItMakesIntoItsParent) {
  ASSERT_EQ(::rmdir(dir_.container().c_str()), 0);
  const std::string log = dir_ / "strace.log";
  const std::string answer =
      appendTraced({"-o", log, "-y", "-e", "trace=fsync", "-P", dir_.path(), "-P", dir_.container()}, "first");
  ASSERT_EQ(answer.substr(0, 3), "ok ") << answer;
  // "PID fsync(3</tmp/x>) = 0": the path of the directory flushed.
  const std::regex flushOf(R"re(fsync\(\d+<([^>]*)>\))re");
  std::vector<std::string> flushed;
  for (const std::string& line : testing_support::splitLines(readFile(log))) {
    std::smatch match;
    if (std::regex_search(line, match, flushOf)) flushed.push_back(match[1]);
  }
  const std::string parent = std::filesystem::canonical(dir_.path());
  EXPECT_EQ(flushed, (std::vector<std::string>{parent, parent + "/mirrow"}))
      << "the parent, then the new file's own:\n" << readFile(log);
  EXPECT_EQ(rowContents(readFile(dir_.inbox())), std::vector<std::string>{"first"});
}

// Two first saves at once: strace holds each mkdir back 300 ms, so both find
// the shared directory missing and one finds it made by the other meanwhile.
TEST_F(InjectedFault, TwoFirstSavesRacingToMakeTheDirectoryBothSave) {
  ASSERT_EQ(::rmdir(dir_.container().c_str()), 0);
  std::string answers[2];
  {
    std::vector<std::thread> saves;
    for (int i = 0; i < 2; ++i)
      saves.emplace_back([&, i] {
        answers[i] = appendTraced({"-o", dir_ / cat({"strace.", std::to_string(i)}), "-e", "trace=/^mkdir",
                                   "--inject=/^mkdir:delay_enter=300000"},
                                  cat({"save ", std::to_string(i)}));
      });
    for (std::thread& save : saves) save.join();
  }
  EXPECT_EQ(answers[0].substr(0, 3), "ok ") << answers[0];
  EXPECT_EQ(answers[1].substr(0, 3), "ok ") << answers[1];
  const std::string traces = readFile(dir_ / "strace.0") + readFile(dir_ / "strace.1");
  EXPECT_NE(traces.find("EEXIST"), std::string::npos) << "no race happened:\n" << traces;
  std::multiset<std::string> saved;
  for (const std::string& content : rowContents(readFile(dir_.inbox()))) saved.insert(content);
  EXPECT_EQ(saved, (std::multiset<std::string>{"save 0", "save 1"}));
}

TEST_F(InjectedFault, ShortWriteWhoseRollbackFailsIsCutByTheNextAppend) {
  const std::string before = "{\"row\":1}\n";
  writeFile(dir_.inbox(), before);
  // The file-size limit cuts the write short; the rollback's ftruncate fails.
  const std::string limit = "--fsize=" + std::to_string(before.size() + 100);
  EXPECT_EQ(appendTraced({"-o", "/dev/null", "--inject=ftruncate:error=EIO"}, std::string(300, 'x'), {"prlimit", limit}),
            "-32005 store_write_failed: write: File too large");
  ASSERT_EQ(readFile(dir_.inbox()).size(), before.size() + 100) << "the torn row stays for now";
  ASSERT_TRUE(isSuccess(appendOne(dir_, "next")));
  const std::string after = readFile(dir_.inbox());
  ASSERT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(rowContents(after.substr(before.size())), std::vector<std::string>{"next"});
}

// A signal can interrupt any flock call, the first try that does not wait as
// much as the wait itself: the call is made again and the row is saved.
TEST_F(InjectedFault, AnInterruptedLockCallIsMadeAgain) {
  for (const std::string calls : {"1", "1..3"}) {
    SCOPED_TRACE("flock calls " + calls);
    ::unlink(dir_.inbox().c_str());
    const std::string answer = appendTraced({"-o", "/dev/null", "--inject=flock:error=EINTR:when=" + calls}, "locked");
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    EXPECT_EQ(rowContents(readFile(dir_.inbox())), std::vector<std::string>{"locked"});
  }
}

// A network file system says ESTALE when the file behind a path was replaced
// on the server since it was looked up: the save opens the path again, as
// often as that happens, and saves.
TEST_F(InjectedFault, AStaleFileIsOpenedAgain) {
  for (const std::string opens : {"1", "1..100"}) {
    SCOPED_TRACE("stale opens " + opens);
    ::unlink(dir_.inbox().c_str());
    const std::string answer = appendTraced(
        {"-o", "/dev/null", "-P", dir_.inbox(), "--inject=openat:error=ESTALE:when=" + opens}, "not stale");
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    EXPECT_EQ(rowContents(readFile(dir_.inbox())), std::vector<std::string>{"not stale"});
  }
}

// --- A writer killed in the middle of a row ----------------------------------

TEST(InboxStoreKill, KilledWritersNeverLeaveATornRowOrCutAnAcknowledgedOne) {
  SharedDir dir;
  const std::string big(4 * 1024 * 1024, 'k');
  std::set<std::string> acknowledged;
  // Rounds go on past the first 16 until one has caught a write in flight,
  // so that the cut of a torn tail is always exercised.
  int torn = 0;
  for (int round = 0; round < 16 || (torn == 0 && round < 256); ++round) {
    struct stat before {};
    ::stat(dir.inbox().c_str(), &before);
    const std::string content = cat({"r", std::to_string(round), "-", big});
    Child writer([&](int report) {
      writeAllTo(report, isSuccess(appendOne(dir, content)) ? "ok\n" : "failed\n");
      for (;;) ::pause();
    });
    // Killed as soon as its row starts to land.
    for (struct stat now {}; ::stat(dir.inbox().c_str(), &now) != 0 || now.st_size <= before.st_size;)
      sched_yield();
    ::kill(writer.pid(), SIGKILL);
    if (writer.read(20000) == "ok") acknowledged.insert(content.substr(0, content.find('-')));
    writer.wait();
    const std::string text = readFile(dir.inbox());
    if (!text.empty() && text.back() != '\n') ++torn;
  }
  ::testing::Test::RecordProperty("torn", torn);
  EXPECT_GT(torn, 0) << "no writer was killed in the middle of its row";
  ASSERT_TRUE(isSuccess(appendOne(dir, "final")));
  // Rows of megabytes are too long for the row pattern: each is read as JSON.
  const std::string text = readFile(dir.inbox());
  ASSERT_EQ(text.back(), '\n');
  std::set<std::string> saved;
  for (size_t start = 0, lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::optional<json::JSONValue> row = json::JSONReader().read(std::string_view(text).substr(start, lf - start));
    const std::string* content = row && row->get("content") ? row->get("content")->asString() : nullptr;
    ASSERT_TRUE(content) << "not a whole row at offset " << start;
    saved.insert(content->substr(0, content->find('-')));
  }
  for (const std::string& round : acknowledged) EXPECT_TRUE(saved.count(round)) << round << " was cut";
  EXPECT_TRUE(saved.count("final"));
}

// --- The lock ---------------------------------------------------------------

// A child that takes the flock of the inbox file (`kind`: LOCK_EX as a
// writer does, LOCK_SH as a reader does), says "locked", waits until process
// `waiter` is blocked on that lock, runs `whileHeld` (whose text it adds to
// its report), reports "waiter" or "none" and the file's size, and lets go.
std::unique_ptr<Child> holdLockUntilWaitedFor(const SharedDir& dir, pid_t waiter,
                                              std::function<std::string()> whileHeld = nullptr, int kind = LOCK_EX) {
  return std::make_unique<Child>([&dir, waiter, whileHeld, kind](int report) {
    const int fd = ::open(dir.inbox().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, kind) != 0) return writeAllTo(report, "cannot lock\n");
    struct stat status {};
    ::fstat(fd, &status);
    writeAllTo(report, "locked\n");
    const bool seen = waitForLockWaiter(waiter, status.st_ino);
    std::string extra = seen && whileHeld ? whileHeld() : "";
    struct stat now {};
    ::fstat(fd, &now);
    writeAllTo(report, cat({seen ? "waiter " : "none ", std::to_string(now.st_size), extra, "\n"}));
    ::flock(fd, LOCK_UN);
    ::close(fd);
  });
}

// A reader's shared lock must hold an append off as much as a writer's
// exclusive one: the store's own lock is exclusive.
TEST(InboxStoreLock, WaitsWhileAnotherProcessHoldsTheLockAndThenWrites) {
  for (const int kind : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(kind == LOCK_EX ? "held exclusively" : "held shared");
    SharedDir dir;
    const std::string before = "{\"row\":1}\n";
    writeFile(dir.inbox(), before);
    auto holder = holdLockUntilWaitedFor(dir, ::getpid(), nullptr, kind);
    ASSERT_EQ(holder->read(), "locked");
    const AppendResult result = appendOne(dir, "after the wait");  // blocks until released
    EXPECT_EQ(holder->read(), cat({"waiter ", std::to_string(before.size())}));
    EXPECT_EQ(holder->wait(), 0);
    ASSERT_TRUE(isSuccess(result)) << describe(result);
    const std::string after = readFile(dir.inbox());
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(rowContents(after.substr(before.size())), std::vector<std::string>{"after the wait"});
  }
}

TEST(InboxStoreLock, GivesUpAfterItsBoundedWaitHavingWrittenNothing) {
  SharedDir dir;
  const std::string before = "{\"row\":1}\n";
  writeFile(dir.inbox(), before);
  // flock locks belong to the open file: a second open in this process holds it.
  const int holder = ::open(dir.inbox().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  for (const std::chrono::milliseconds wait : {std::chrono::milliseconds(0), std::chrono::milliseconds(30)}) {
    InboxStore store(dir.lookup(), std::chrono::system_clock::now, [](std::string_view) {}, wait);
    EXPECT_EQ(describe(store.append("never written", std::nullopt, "c", "1", "ok")),
              "-32005 store_write_failed: open: the lock on inbox-pending.jsonl is still held by another process "
              "after 10 s")
        << wait.count();
  }
  ::close(holder);
  EXPECT_EQ(readFile(dir.inbox()), before);
  // SIGALRM, which ended the wait, is back at its default.
  struct sigaction now {};
  ::sigaction(SIGALRM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

int gSignalPipe = -1;
void noteSignal(int) {
  const char byte = 's';
  [[maybe_unused]] ssize_t ignored = ::write(gSignalPipe, &byte, 1);
}

TEST(InboxStoreLock, KeepsWaitingAfterAnInterruptedLockCall) {
  SharedDir dir;
  writeFile(dir.inbox(), "");
  int signalPipe[2];
  ASSERT_EQ(::pipe2(signalPipe, O_CLOEXEC), 0);
  gSignalPipe = signalPipe[1];
  struct sigaction handler {}, previous{};
  handler.sa_handler = noteSignal;  // no SA_RESTART: the flock call returns EINTR
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previous), 0);

  const pid_t self = ::getpid();
  auto holder = holdLockUntilWaitedFor(dir, self, [&] {
    // Interrupt the waiting flock, see the handler run, then see the store
    // block on the lock again.
    ::kill(self, SIGUSR1);
    pollfd ready{signalPipe[0], POLLIN, 0};
    if (::poll(&ready, 1, 20000) != 1) return std::string(" no-signal");
    struct stat status {};
    ::stat(dir.inbox().c_str(), &status);
    return std::string(waitForLockWaiter(self, status.st_ino) ? " waits-again" : " gave-up");
  });
  ASSERT_EQ(holder->read(), "locked");
  const AppendResult result = appendOne(dir, "interrupted");
  const std::optional<std::string> report = holder->read();
  holder->wait();
  ::sigaction(SIGUSR1, &previous, nullptr);
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  EXPECT_EQ(report, "waiter 0 waits-again");
  ASSERT_TRUE(isSuccess(result)) << describe(result);
  EXPECT_EQ(rowContents(readFile(dir.inbox())), std::vector<std::string>{"interrupted"});
}

TEST(InboxStoreLock, FileRenamedAwayWhileWaitingIsLeftAlone) {
  SharedDir dir;
  const std::string before = "{\"row\":1}\n";
  writeFile(dir.inbox(), before);
  const std::string taken = dir.container() + "/inbox-processing.jsonl";
  auto holder = holdLockUntilWaitedFor(dir, ::getpid(), [&] {
    return std::string(::rename(dir.inbox().c_str(), taken.c_str()) == 0 ? " renamed" : " failed");
  });
  ASSERT_EQ(holder->read(), "locked");
  const AppendResult result = appendOne(dir, "into a new file");
  EXPECT_EQ(holder->read(), cat({"waiter ", std::to_string(before.size()), " renamed"}));
  holder->wait();
  ASSERT_TRUE(isSuccess(result)) << describe(result);
  EXPECT_EQ(readFile(taken), before);
  EXPECT_EQ(rowContents(readFile(dir.inbox())), std::vector<std::string>{"into a new file"});
}

TEST(InboxStoreLock, FileRemovedWhileWaitingIsLeftAlone) {
  SharedDir dir;
  writeFile(dir.inbox(), "{\"row\":1}\n");
  auto holder = holdLockUntilWaitedFor(dir, ::getpid(), [&] {
    return std::string(::unlink(dir.inbox().c_str()) == 0 ? " removed" : " failed");
  });
  ASSERT_EQ(holder->read(), "locked");
  const AppendResult result = appendOne(dir, "into a new file");
  EXPECT_EQ(holder->read(), "waiter 10 removed");
  holder->wait();
  ASSERT_TRUE(isSuccess(result)) << describe(result);
  EXPECT_EQ(rowContents(readFile(dir.inbox())), std::vector<std::string>{"into a new file"});
}

TEST(InboxStoreLock, FileReplacedWhileWaitingGetsTheRowInTheNewFile) {
  SharedDir dir;
  writeFile(dir.inbox(), "{\"row\":1}\n");
  const std::string fresh = "{\"fresh\":1}\n";
  auto holder = holdLockUntilWaitedFor(dir, ::getpid(), [&] {
    const std::string next = dir.container() + "/next";
    writeFile(next, fresh);
    return std::string(::rename(next.c_str(), dir.inbox().c_str()) == 0 ? " replaced" : " failed");
  });
  ASSERT_EQ(holder->read(), "locked");
  const AppendResult result = appendOne(dir, "after");
  EXPECT_EQ(holder->read(), "waiter 10 replaced");
  holder->wait();
  ASSERT_TRUE(isSuccess(result)) << describe(result);
  const std::string after = readFile(dir.inbox());
  EXPECT_EQ(after.substr(0, fresh.size()), fresh);
  EXPECT_EQ(rowContents(after.substr(fresh.size())), std::vector<std::string>{"after"});
}

// The bound is for the whole save: a file replaced again and again while the
// save waits (each new one locked before it takes the place of the one waited
// for) does not start the wait over.
TEST(InboxStoreLock, OneBoundForTheWholeWaitHoweverOftenTheFileIsReplaced) {
  SharedDir dir;
  writeFile(dir.inbox(), "");
  constexpr int kReplacements = 10;
  const pid_t self = ::getpid();
  Child holder([&](int report) {
    int held = ::open(dir.inbox().c_str(), O_RDWR | O_CLOEXEC);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) return writeAllTo(report, "cannot lock\n");
    writeAllTo(report, "locked\n");
    for (int replaced = 0; replaced < kReplacements; ++replaced) {
      struct stat status {};
      ::fstat(held, &status);
      if (!waitForLockWaiter(self, status.st_ino)) break;
      ::usleep(300'000);
      const std::string next = dir.container() + "/next";
      const int fresh = ::open(next.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fresh < 0 || ::flock(fresh, LOCK_EX) != 0 || ::rename(next.c_str(), dir.inbox().c_str()) != 0) break;
      ::close(held);  // the save wakes, finds another file at the path and waits for that one
      held = fresh;
      writeAllTo(report, "replaced\n");
    }
    for (;;) ::pause();  // holds the last file until the test ends it
  });
  ASSERT_EQ(holder.read(), "locked");
  InboxStore store(dir.lookup(), std::chrono::system_clock::now, [](std::string_view) {}, std::chrono::seconds(1));
  const AppendResult result = store.append("never written", std::nullopt, "c", "1", "ok");
  ::kill(holder.pid(), SIGKILL);
  int replaced = 0;
  while (holder.read() == "replaced") ++replaced;
  holder.wait();
  EXPECT_EQ(describe(result),
            "-32005 store_write_failed: open: the lock on inbox-pending.jsonl is still held by another process after 10 s");
  EXPECT_LT(replaced, kReplacements) << "the save waited on past its bound while the file kept changing";
  EXPECT_EQ(readFile(dir.inbox()), "");
}

// What a notes app that drains by renaming the file away does to a save that
// waits, at its worst: each time the save is blocked on the lock, the file
// is replaced by a new one, locked before it takes the path. However often
// that happens within the bound (more often here than any count of re-opens
// a save could be given), the save follows the file and lands in the last.
TEST(InboxStoreLock, ASaveFollowsTheFileHoweverOftenItIsReplacedWithinTheBound) {
  SharedDir dir;
  writeFile(dir.inbox(), "");
  constexpr int kReplacements = 100;
  int held = ::open(dir.inbox().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(held >= 0 && ::flock(held, LOCK_EX) == 0);
  Child saver([&](int report) {
    ::close(held);  // the child's copy; the lock stays with the test's
    const AppendResult result = appendOne(dir, "after every replacement");
    writeAllTo(report, (isSuccess(result) ? std::string("saved") : describe(result)) + "\n");
  });
  int replaced = 0;
  for (; replaced < kReplacements; ++replaced) {
    struct stat status {};
    ::fstat(held, &status);
    if (!waitForLockWaiter(saver.pid(), status.st_ino)) break;
    const std::string next = dir.container() + "/next";
    const int fresh = ::open(next.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fresh < 0 || ::flock(fresh, LOCK_EX) != 0 || ::rename(next.c_str(), dir.inbox().c_str()) != 0) break;
    ::close(held);  // the save wakes, finds another file at the path and waits for that one
    held = fresh;
  }
  ::close(held);
  EXPECT_EQ(saver.read(), "saved");
  EXPECT_EQ(saver.wait(), 0);
  EXPECT_EQ(replaced, kReplacements) << "the save stopped waiting";
  EXPECT_EQ(rowContents(readFile(dir.inbox())), std::vector<std::string>{"after every replacement"});
}

// --- Several appenders and a draining notes app ------------------------------

enum class Drain { kTruncate, kRename };

// Appends rows from several processes while another process drains the file
// under the lock, the way the notes app does; every row must come out once,
// whole.
void appendWhileDraining(Drain drain) {
  SharedDir dir;
  constexpr int kAppenders = 4;
  constexpr int kRowsEach = 40;
  const std::string drained = dir / "drained";
  const std::string taken = dir.container() + "/inbox-taken.jsonl";

  int stopPipe[2];
  ASSERT_EQ(::pipe2(stopPipe, O_CLOEXEC), 0);
  Child drainer([&](int report) {
    const int out = ::open(drained.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    long drains = 0, rounds = 0;
    for (; rounds < 50'000'000; ++rounds) {
      pollfd stop{stopPipe[0], POLLIN, 0};
      if (::poll(&stop, 1, 0) == 1) break;
      const int fd = ::open(dir.inbox().c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) {
        ::sched_yield();
        continue;
      }
      ::flock(fd, LOCK_EX);
      if (drain == Drain::kRename) ::rename(dir.inbox().c_str(), taken.c_str());
      std::string bytes;
      char buffer[65536];
      for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, bytes.size())) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
      if (drain == Drain::kTruncate) {
        if (::ftruncate(fd, 0) != 0) writeAllTo(report, "ftruncate failed ");
      } else {
        ::unlink(taken.c_str());
      }
      writeAllTo(out, bytes);
      if (!bytes.empty()) ++drains;
      ::flock(fd, LOCK_UN);
      ::close(fd);
      ::sched_yield();
    }
    writeAllTo(report, std::to_string(drains) + " drains\n");
  });

  std::vector<std::unique_ptr<Child>> appenders;
  for (int p = 0; p < kAppenders; ++p) {
    appenders.push_back(std::make_unique<Child>([&dir, p](int report) {
      InboxStore store(dir.lookup());
      std::string failures;
      for (int r = 0; r < kRowsEach; ++r) {
        const AppendResult result = store.append(
            cat({"p", std::to_string(p), "-r", std::to_string(r)}), std::nullopt, "c", "1", "ok");
        if (!isSuccess(result)) failures += cat({" ", describe(result)});
      }
      writeAllTo(report, "done" + failures + "\n");
    }));
  }
  for (auto& appender : appenders) {
    EXPECT_EQ(appender->read(120000), "done");
    EXPECT_EQ(appender->wait(), 0);
  }
  const char stop = 's';
  ASSERT_EQ(::write(stopPipe[1], &stop, 1), 1);
  const std::optional<std::string> drains = drainer.read(120000);
  ASSERT_TRUE(drains);
  drainer.wait();
  ::close(stopPipe[0]);
  ::close(stopPipe[1]);
  ::testing::Test::RecordProperty("drains", *drains);

  EXPECT_FALSE(exists(taken));
  const std::string all = readFile(drained) + readFile(dir.inbox());
  std::map<std::string, int> seen;
  for (const std::string& content : rowContents(all)) ++seen[content];
  for (int p = 0; p < kAppenders; ++p)
    for (int r = 0; r < kRowsEach; ++r) {
      const std::string content = cat({"p", std::to_string(p), "-r", std::to_string(r)});
      EXPECT_EQ(seen[content], 1) << content;
      seen.erase(content);
    }
  EXPECT_TRUE(seen.empty()) << seen.size() << " rows nobody wrote";
}

TEST(InboxStoreConcurrency, NothingLostTornOrDuplicatedWhileTheFileIsTruncated) {
  appendWhileDraining(Drain::kTruncate);
}

TEST(InboxStoreConcurrency, NothingLostTornOrDuplicatedWhileTheFileIsRenamedAway) {
  appendWhileDraining(Drain::kRename);
}

}  // namespace
}  // namespace store
