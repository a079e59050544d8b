// The inbox store against the real file system: the rows it writes, and each
// failure it reports that the file system can produce here.
#include "store/inbox_store.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <set>

#include "store/inbox_row.h"
#include "support/child.h"
#include "support/files.h"
#include "support/store_answer.h"
#include "support/temp_dir.h"
#include "support/unavailable.h"

namespace store {
namespace {

using std::chrono::system_clock;
using testing_support::cat;
using testing_support::describe;
using testing_support::exists;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::SharedDir;
using testing_support::splitLines;
using testing_support::writeFile;

// 2024-03-05T07:08:09Z
const system_clock::time_point kMoment{std::chrono::seconds(1709622489)};
platform::WallClock fixedClock() {
  return [] { return kMoment; };
}

const std::regex kRowLine(
    R"re(\{"client_name":"c","client_version":"1","content":"(.*)","row_id":"([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})","status":"(ok|paused_by_user)",(?:"title":"(.*)",)?"tool":"appendToInbox","ts":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"\})re");

// Runs `body` in a child, as the unprivileged user "nobody" when the test
// runs as root (root writes and reads through permission bits); its text,
// or "skip: " and why when the child cannot give up root.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& body) {
  const bool dropRoot = ::geteuid() == 0;
  return runInChild([&] {
    if (dropRoot) {
      constexpr uid_t kNobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return std::string("skip: cannot give up root: ") + std::strerror(errno);
      if (::geteuid() == 0) return std::string("skip: still root");
    }
    return body();
  });
}

mode_t permissionBits(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(InboxStore, CreatesTheFileWith0600AndWritesOneLine) {
  SharedDir dir;
  const mode_t oldMask = ::umask(022);
  InboxStore store(dir.lookup(), fixedClock());
  const AppendResult result = store.append("Review Q3/Q4 budget\nbefore Friday", std::nullopt, "c",
                                           "1", "ok");
  ::umask(oldMask);
  ASSERT_EQ(describe(result), "ok 2024-03-05T07:08:09Z");
  EXPECT_EQ(permissionBits(dir.inbox()), 0600u);
  const std::string text = readFile(dir.inbox());
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, std::regex(R"((.*)\n)"))) << text;
  const std::string line = match[1];
  ASSERT_TRUE(std::regex_match(line, match, kRowLine)) << line;
  EXPECT_EQ(line, R"({"client_name":"c","client_version":"1","content":"Review Q3\/Q4 budget\nbefore Friday","row_id":")" +
                      match[2].str() +
                      R"(","status":"ok","tool":"appendToInbox","ts":"2024-03-05T07:08:09Z"})");
}

TEST(InboxStore, WritesTheArgumentsUnchangedWithATitle) {
  SharedDir dir;
  InboxStore store(dir.lookup(), fixedClock());
  ASSERT_EQ(describe(store.append("caf\xC3\xA9 \xF0\x9F\x93\x9D", std::string("a/b \"q\""), "Claude",
                                  "0.1", "paused_by_user")),
            "ok 2024-03-05T07:08:09Z");
  const std::string text = readFile(dir.inbox());
  const std::string rowId = text.substr(text.find("\"row_id\":\"") + 10, 36);
  EXPECT_EQ(text, "{\"client_name\":\"Claude\",\"client_version\":\"0.1\",\"content\":\"caf\xC3\xA9 "
                  "\xF0\x9F\x93\x9D\",\"row_id\":\"" +
                      rowId +
                      "\",\"status\":\"paused_by_user\",\"title\":\"a\\/b \\\"q\\\"\",\"tool\":"
                      "\"appendToInbox\",\"ts\":\"2024-03-05T07:08:09Z\"}\n");
}

TEST(InboxStore, AppendsAfterExistingLinesAndKeepsThemAndThePermissionBits) {
  SharedDir dir;
  const std::string before = "{\"earlier\":\"row\"}\nanother line\n";
  writeFile(dir.inbox(), before);
  ::chmod(dir.inbox().c_str(), 0640);
  InboxStore store(dir.lookup(), fixedClock());
  ASSERT_EQ(describe(store.append("x", std::nullopt, "c", "1", "ok")).substr(0, 3), "ok ");
  const std::string after = readFile(dir.inbox());
  ASSERT_EQ(after.compare(0, before.size(), before), 0);
  const auto all = splitLines(after);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(std::regex_match(all[2], kRowLine)) << all[2];
  EXPECT_EQ(after.back(), '\n');
  EXPECT_EQ(permissionBits(dir.inbox()), 0640u);
}

TEST(InboxStore, TwoRowsInOneSecondShareTheTsButNotTheRowId) {
  SharedDir dir;
  InboxStore store(dir.lookup(), fixedClock());
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(describe(store.append(cat({"n", std::to_string(i)}), std::nullopt, "c", "1", "ok")),
              "ok 2024-03-05T07:08:09Z");
  std::set<std::string> ids;
  int n = 0;
  for (const std::string& line : splitLines(readFile(dir.inbox()))) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, kRowLine)) << line;
    EXPECT_EQ(match[1].str(), cat({"n", std::to_string(n++)}));
    EXPECT_EQ(match[5].str(), "2024-03-05T07:08:09Z");
    EXPECT_TRUE(ids.insert(match[2]).second);
  }
  EXPECT_EQ(n, 50);
}

TEST(InboxStore, TakesTheTimeFromItsClockInUTC) {
  SharedDir dir;
  const char* oldZone = ::getenv("TZ");
  const std::optional<std::string> savedZone =
      oldZone ? std::optional<std::string>(oldZone) : std::nullopt;
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  InboxStore store(dir.lookup(), [] {
    return system_clock::time_point(std::chrono::seconds(1709622489)) +
           std::chrono::milliseconds(750);
  });
  const std::string result = describe(store.append("x", std::nullopt, "c", "1", "ok"));
  if (savedZone) ::setenv("TZ", savedZone->c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(result, "ok 2024-03-05T07:08:09Z");
  EXPECT_NE(readFile(dir.inbox()).find("\"ts\":\"2024-03-05T07:08:09Z\"}\n"), std::string::npos);
}

TEST(InboxStore, UsesTheSystemClockByDefault) {
  SharedDir dir;
  InboxStore store(dir.lookup());
  // Bracketed by the clock the store reads: time(2) lags it by a second for
  // a few milliseconds after each second boundary.
  const system_clock::time_point before = system_clock::now();
  const AppendResult result = store.append("x", std::nullopt, "c", "1", "ok");
  const system_clock::time_point after = system_clock::now();
  ASSERT_TRUE(result.ok()) << describe(result);
  std::set<std::string> allowed;
  for (auto t = std::chrono::floor<std::chrono::seconds>(before); t <= after; t += std::chrono::seconds(1))
    allowed.insert(*formatRowTimestamp(t));
  EXPECT_TRUE(allowed.count(result.value()));
}

TEST(InboxStore, CutsATornTailBackToTheLastWholeLineBeforeAppending) {
  const std::string longTorn(200 * 1024, 'x');  // longer than one look back
  struct TornCase {
    std::string whole;  // the whole lines before the tail, kept byte for byte
    std::string torn;
  };
  const TornCase cases[] = {
      {"{\"whole\":1}\n", "{\"client_name\":\"c\",\"cont"},
      {"", "{\"torn\":"},                                        // no earlier LF
      {"{\"a\":1}\n{\"b\":2}\n", "{\"content\":\"caf\xC3"},     // cut inside a UTF-8 sequence
      {"{\"a\":1}\n", longTorn},
      {"\n", longTorn},
      {"{\"a\":1}\n", "{"},                                      // one byte after the last LF
      {"{\"a\":1}\n", std::string(64 * 1024, 'x')},              // the LF just before one look back
      {"{\"a\":1}\n", std::string(64 * 1024 + 1, 'x')},          // the LF just inside the second
  };
  for (const TornCase& c : cases) {
    SharedDir dir;
    writeFile(dir.inbox(), c.whole + c.torn);
    std::vector<std::string> logged;
    InboxStore store(dir.lookup(), fixedClock(), [&](std::string_view m) { logged.emplace_back(m); });
    ASSERT_EQ(describe(store.append("after", std::nullopt, "c", "1", "ok")).substr(0, 3), "ok ");
    const std::string text = readFile(dir.inbox());
    ASSERT_EQ(text.substr(0, c.whole.size()), c.whole) << c.torn.substr(0, 40);
    const auto rest = splitLines(text.substr(c.whole.size()));
    ASSERT_EQ(rest.size(), 1u) << text.substr(0, 200);
    EXPECT_TRUE(std::regex_match(rest[0], kRowLine)) << rest[0];
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(logged, std::vector<std::string>{"cut a torn row of " + std::to_string(c.torn.size()) +
                                               " bytes from the end of inbox-pending.jsonl"});
    // The next row finds nothing to cut.
    ASSERT_EQ(describe(store.append("next", std::nullopt, "c", "1", "ok")).substr(0, 3), "ok ");
    EXPECT_EQ(splitLines(readFile(dir.inbox()).substr(c.whole.size())).size(), 2u);
    EXPECT_EQ(logged.size(), 1u);
  }
}

TEST(InboxStore, WritesIntoAnEmptyFileWithoutABreakInFront) {
  SharedDir dir;
  writeFile(dir.inbox(), "");
  InboxStore store(dir.lookup(), fixedClock());
  ASSERT_EQ(describe(store.append("x", std::nullopt, "c", "1", "ok")).substr(0, 3), "ok ");
  EXPECT_EQ(readFile(dir.inbox()).front(), '{');
}

TEST(InboxStore, FindsTheDirectoryThroughXDGDataHome) {
  SharedDir dir;
  const char* old = ::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  InboxStore store;
  const std::string result = describe(store.append("x", std::nullopt, "c", "1", "ok"));
  if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(result.substr(0, 3), "ok ") << result;
  EXPECT_EQ(splitLines(readFile(dir.inbox())).size(), 1u);
}

// The directories a first save makes are its owner's, 0700, whatever the
// umask (one of 0277 would leave them 0500, and the save could not write
// into what it made), and so is the file, 0600; a directory it finds keeps
// the mode it has.
TEST(InboxStore, AFirstSaveMakesItsDirectories0700WhateverTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0277}, mode_t{0700}}) {
    SCOPED_TRACE(std::to_string(mask));
    SharedDir dir;
    const std::string parent = dir / "data", found = dir / "found";
    ASSERT_EQ(::mkdir(found.c_str(), 0755), 0);
    std::string answers;
    const mode_t oldMask = ::umask(mask);
    for (const std::string& container : {parent + "/mirrow", found + "/mirrow"}) {
      InboxStore store([container] { return std::optional<std::string>(container); }, fixedClock());
      answers += describe(store.append("x", std::nullopt, "c", "1", "ok")) + "; ";
    }
    ::umask(oldMask);
    EXPECT_EQ(answers, "ok 2024-03-05T07:08:09Z; ok 2024-03-05T07:08:09Z; ");
    for (const std::string& made : {parent, parent + "/mirrow", found + "/mirrow"})
      EXPECT_EQ(permissionBits(made), 0700u) << made;
    for (const std::string& container : {parent + "/mirrow", found + "/mirrow"})
      EXPECT_EQ(permissionBits(container + "/inbox-pending.jsonl"), 0600u) << container;
    EXPECT_EQ(permissionBits(found), 0755u);
  }
}

// --- Failures -------------------------------------------------------------

TEST(InboxStoreFailure, NoContainerFailsBeforeAnyTimeIsTaken) {
  int clockCalls = 0;
  InboxStore store([] { return std::optional<std::string>(); },
                   [&] {
                     ++clockCalls;
                     return kMoment;
                   });
  const AppendResult result = store.append("x", std::nullopt, "c", "1", "ok");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(describe(result), "-32001 entitlement_unavailable: containerURL nil");
  EXPECT_EQ(clockCalls, 0);
}

TEST(InboxStoreFailure, NoContainerFromTheEnvironment) {
  const char* names[] = {"XDG_DATA_HOME", "HOME"};
  std::optional<std::string> saved[2];
  for (int i = 0; i < 2; ++i) {
    if (const char* value = ::getenv(names[i])) saved[i] = value;
    ::unsetenv(names[i]);
  }
  InboxStore store;
  const std::string result = describe(store.append("x", std::nullopt, "c", "1", "ok"));
  for (int i = 0; i < 2; ++i)
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
  EXPECT_EQ(result, "-32001 entitlement_unavailable: containerURL nil");
}

// Whatever stands at the inbox's path instead of a regular file, the append
// answers at once (each runs in a child, so a hang fails the case instead of
// blocking the test), follows no link, creates nothing and writes nowhere.
TEST(InboxStoreFailure, WhatStandsAtThePathInsteadOfAFile) {
  struct Case {
    std::string name;
    // Puts it there; a descriptor to close afterwards, or -1. False when it
    // cannot be made on this machine (a device node, say).
    std::function<bool(const SharedDir& dir, int& keep)> plant;
    std::string answer;
    // What must hold afterwards (nothing created, nothing written).
    std::function<void(const SharedDir& dir, int keep)> check;
  };
  const auto nothing = [](const SharedDir&, int) {};
  const Case cases[] = {
      {"a symbolic link to a file",
       [](const SharedDir& dir, int&) {
         writeFile(dir / "target.jsonl", "target\n");
         return ::symlink((dir / "target.jsonl").c_str(), dir.inbox().c_str()) == 0;
       },
       "-32005 store_write_failed: open: Too many levels of symbolic links",
       [](const SharedDir& dir, int) { EXPECT_EQ(readFile(dir / "target.jsonl"), "target\n"); }},
      {"a symbolic link to nothing",
       [](const SharedDir& dir, int&) { return ::symlink((dir / "nowhere.jsonl").c_str(), dir.inbox().c_str()) == 0; },
       "-32005 store_write_failed: open: Too many levels of symbolic links",
       [](const SharedDir& dir, int) { EXPECT_FALSE(exists(dir / "nowhere.jsonl")); }},
      {"a directory", [](const SharedDir& dir, int&) { return ::mkdir(dir.inbox().c_str(), 0700) == 0; },
       "-32005 store_write_failed: open: Is a directory", nothing},
      {"a FIFO", [](const SharedDir& dir, int&) { return ::mkfifo(dir.inbox().c_str(), 0600) == 0; },
       "-32005 store_write_failed: not a regular file", nothing},
      {"a FIFO with a reader",
       [](const SharedDir& dir, int& keep) {
         if (::mkfifo(dir.inbox().c_str(), 0600) != 0) return false;
         keep = ::open(dir.inbox().c_str(), O_RDONLY | O_NONBLOCK);
         return keep >= 0;
       },
       "-32005 store_write_failed: not a regular file",
       [](const SharedDir&, int reader) {
         char byte;
         EXPECT_LE(::read(reader, &byte, 1), 0) << "the reader got bytes";
       }},
      {"a socket",
       [](const SharedDir& dir, int& keep) {
         keep = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (keep < 0 || dir.inbox().size() >= sizeof address.sun_path) return false;
         std::strcpy(address.sun_path, dir.inbox().c_str());
         return ::bind(keep, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(keep, 1) == 0;
       },
       "-32005 store_write_failed: open: No such device or address", nothing},
      // The null device (1, 3): writing to it would lose the row silently.
      {"a device",
       [](const SharedDir& dir, int&) { return ::mknod(dir.inbox().c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       "-32005 store_write_failed: not a regular file", nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedDir dir;
    int keep = -1;
    if (!c.plant(dir, keep)) {
      // Only a device node may be beyond this machine (no CAP_MKNOD), and
      // not in CI, where the case must run.
      EXPECT_EQ(c.name, "a device") << std::strerror(errno);
      EXPECT_FALSE(testing_support::runningInCI()) << "cannot make " << c.name << " here: " << std::strerror(errno);
      ::testing::Test::RecordProperty("not made", c.name);
      continue;
    }
    const std::optional<std::string> answer = runInChild([&] {
      InboxStore store(dir.lookup(), fixedClock());
      return describe(store.append("x", std::nullopt, "c", "1", "ok"));
    });
    ASSERT_TRUE(answer) << "the append hung";
    EXPECT_EQ(*answer, c.answer);
    c.check(dir, keep);
    if (keep >= 0) ::close(keep);
  }
}

TEST(InboxStoreFailure, AFileOfAnotherUserIsRefusedAsNotARegularFile) {
  SharedDir dir;
  const std::string before = "{\"theirs\":true}\n";
  writeFile(dir.inbox(), before);
  // Root owns the file; the append runs as "nobody". Without root there is
  // no other user's file to make.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.container().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.inbox().c_str(), 0666), 0);
  if (::geteuid() != 0) SKIP_OUTSIDE_CI("only root can make a file of another user");
  const std::optional<std::string> answer = runUnprivileged([&] {
    InboxStore store(dir.lookup(), fixedClock());
    return describe(store.append("x", std::nullopt, "c", "1", "ok"));
  });
  ASSERT_TRUE(answer);
  if (answer->rfind("skip: ", 0) == 0) SKIP_OUTSIDE_CI(*answer);
  EXPECT_EQ(*answer, "-32005 store_write_failed: not a regular file");
  EXPECT_EQ(readFile(dir.inbox()), before);
}

TEST(InboxStoreFailure, ReadOnlyFileIsAPermissionFailure) {
  SharedDir dir;
  const std::string before = "{\"kept\":true}\n";
  writeFile(dir.inbox(), before);
  ASSERT_EQ(::chmod(dir.inbox().c_str(), 0444), 0);
  // Root writes through permission bits: then the append runs in a child
  // that has given up root for the unprivileged user "nobody".
  const bool dropRoot = ::geteuid() == 0;
  if (dropRoot) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.container().c_str(), 0777), 0);
  }
  const std::optional<std::string> answer = runUnprivileged([&] {
    InboxStore store(dir.lookup(), fixedClock());
    return describe(store.append("x", std::nullopt, "c", "1", "ok"));
  });
  ASSERT_TRUE(answer);
  if (answer->rfind("skip: ", 0) == 0) SKIP_OUTSIDE_CI(*answer);
  EXPECT_EQ(*answer, "-32005 store_write_failed: open: Permission denied");
  EXPECT_EQ(readFile(dir.inbox()), before);
  EXPECT_EQ(permissionBits(dir.inbox()), 0444u);
}

TEST(InboxStoreFailure, UnwritableDirectoryCreatesNothing) {
  SharedDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.container().c_str(), 0555), 0);
  const std::optional<std::string> answer = runUnprivileged([&] {
    InboxStore store(dir.lookup(), fixedClock());
    return describe(store.append("x", std::nullopt, "c", "1", "ok"));
  });
  ::chmod(dir.container().c_str(), 0755);
  ASSERT_TRUE(answer);
  if (answer->rfind("skip: ", 0) == 0) SKIP_OUTSIDE_CI(*answer);
  EXPECT_EQ(*answer, "-32005 store_write_failed: open: Permission denied");
  EXPECT_FALSE(exists(dir.inbox()));
}

// A parent its owner can write and search but not read (0300) cannot be
// opened to flush the shared directory's new entry into it: every first save
// fails alike, with nothing made, never once failing and then succeeding
// with nothing changed.
TEST(InboxStoreFailure, AFirstSaveUnderAnUnreadableParentFailsAlikeEveryTime) {
  SharedDir dir;
  const std::string parent = dir / "data";
  ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(parent.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(parent.c_str(), 0300), 0);
  const std::string container = parent + "/mirrow";
  const std::optional<std::string> answers = runUnprivileged([&] {
    std::string answers;
    for (int save = 0; save < 2; ++save) {
      InboxStore store([container] { return std::optional<std::string>(container); }, fixedClock());
      answers += describe(store.append("x", std::nullopt, "c", "1", "ok")) + "; ";
    }
    return answers;
  });
  ::chmod(parent.c_str(), 0700);
  ASSERT_TRUE(answers);
  if (answers->rfind("skip: ", 0) == 0) SKIP_OUTSIDE_CI(*answers);
  const std::string refusal = "-32005 store_write_failed: " + parent + ": open: Permission denied; ";
  EXPECT_EQ(*answers, refusal + refusal);
  EXPECT_FALSE(testing_support::exists(container));
}

// A directory its owner can write and search but not read (0333 or 0300)
// cannot be opened to flush it. A file that already existed needs no such
// flush: its row is saved and reported saved, and the flush that could not
// be done is logged. A file this append would create is refused before any
// row is written.
TEST(InboxStoreFailure, UnreadableDirectoryFailsOnlyAFileThisAppendCreates) {
  struct DirectoryCase {
    mode_t mode;
    bool fileExists;
    std::string answer;  // a success as "ok"
    size_t rows;
  };
  const std::string unflushed = "could not flush the directory of inbox-pending.jsonl: Permission denied";
  const DirectoryCase cases[] = {
      {0333, true, "ok | " + unflushed, 1},
      {0300, true, "ok | " + unflushed, 1},
      {0333, false, "-32005 store_write_failed: F_FULLFSYNC: Permission denied | ", 0},
  };
  for (const DirectoryCase& c : cases) {
    SharedDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    if (c.fileExists) writeFile(dir.inbox(), "");
    // The unprivileged user owns what it works in, as a normal user would.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(dir.container().c_str(), 65534, 65534), 0);
      if (c.fileExists) {
        ASSERT_EQ(::chown(dir.inbox().c_str(), 65534, 65534), 0);
      }
    }
    ASSERT_EQ(::chmod(dir.container().c_str(), c.mode), 0);
    const std::optional<std::string> answer = runUnprivileged([&] {
      std::string logged;
      InboxStore store(dir.lookup(), fixedClock(), [&](std::string_view m) { logged += m; });
      const std::string result = describe(store.append("x", std::nullopt, "c", "1", "ok"));
      return (result.rfind("ok ", 0) == 0 ? std::string("ok") : result) + " | " + logged;
    });
    ::chmod(dir.container().c_str(), 0755);
    ASSERT_TRUE(answer);
    if (answer->rfind("skip: ", 0) == 0) SKIP_OUTSIDE_CI(*answer);
    EXPECT_EQ(*answer, c.answer) << std::oct << c.mode;
    EXPECT_EQ(splitLines(readFile(dir.inbox())).size(), c.rows) << std::oct << c.mode;
  }
}

}  // namespace
}  // namespace store
