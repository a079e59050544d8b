// macOS's bounded wait for a flock and the file a directory's lock is taken on
// (platform/macos/file_lock.cpp), built and run here on Linux: they stand on
// flock, usleep and open alone, which both systems have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/file_lock.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_lock_wait.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class MacosLockWaitTest : public ::testing::Test {
 protected:
  File openFile() const { return adoptDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)); }

  testing_support::TempDir dir;
  std::string path = dir / "locked";
};

TEST_F(MacosLockWaitTest, GivesUpAtTheDeadlineWhileTheLockIsHeld) {
  File holder = openFile();
  ASSERT_EQ(::flock(descriptorOf(holder), LOCK_SH), 0);
  File waiter = openFile();
  for (const milliseconds bound : {milliseconds(0), milliseconds(120)}) {
    SCOPED_TRACE(bound.count());
    const auto started = Clock::now();
    EXPECT_EQ(waitForLock(descriptorOf(waiter), LOCK_EX, bound), EWOULDBLOCK);
    EXPECT_GE(Clock::now() - started, bound);
  }
}

// The wait tries again every few milliseconds, whatever is left of the
// bound: a lock let go after 50 ms is taken then, not when the bound is
// nearly up (half of it is far more than a loaded machine adds).
TEST_F(MacosLockWaitTest, TakesTheLockOnceTheHolderLetsGo) {
  File holder = openFile();
  ASSERT_EQ(::flock(descriptorOf(holder), LOCK_EX), 0);
  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(50));
    ::flock(descriptorOf(holder), LOCK_UN);
  });
  File waiter = openFile();
  constexpr milliseconds kBound(10'000);
  const auto started = Clock::now();
  EXPECT_EQ(waitForLock(descriptorOf(waiter), LOCK_EX, kBound), 0);
  EXPECT_LT(Clock::now() - started, kBound / 2);
  release.join();
  // Held now: another open of the file is kept out.
  EXPECT_NE(::flock(descriptorOf(holder), LOCK_SH | LOCK_NB), 0);
}

// The drains' lock on the shared directory is on a file in it, made when
// missing, that each drain opens anew: the second is kept out while the
// first holds it.
TEST_F(MacosLockWaitTest, ADirectorysLockIsOnAFileInIt) {
  auto first = openDirectoryLock(dir.path(), "drain.lock");
  ASSERT_TRUE(first) << first.error().text();
  struct stat status {};
  ASSERT_EQ(::fstat(descriptorOf(*first), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  struct stat named {};
  ASSERT_EQ(::stat((dir / "drain.lock").c_str(), &named), 0);
  EXPECT_EQ(named.st_ino, status.st_ino);
  ASSERT_EQ(::flock(descriptorOf(*first), LOCK_EX), 0);
  auto second = openDirectoryLock(dir.path(), "drain.lock");
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(waitForLock(descriptorOf(*second), LOCK_EX, milliseconds(0)), EWOULDBLOCK);
}

}  // namespace
}  // namespace platform
