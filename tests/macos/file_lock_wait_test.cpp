// macOS's bounded wait for a flock (platform/macos/file_lock.cpp), built and run here
// on Linux: it stands on flock and usleep alone, which both systems have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/posix/file_lock_wait.h"
#include "platform/unique_fd.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class MacosLockWaitTest : public ::testing::Test {
 protected:
  UniqueFd openFile() const { return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)); }

  testing_support::TempDir dir;
  std::string path = dir / "locked";
};

TEST_F(MacosLockWaitTest, GivesUpAtTheDeadlineWhileTheLockIsHeld) {
  UniqueFd holder = openFile();
  ASSERT_EQ(::flock(holder.get(), LOCK_SH), 0);
  UniqueFd waiter = openFile();
  for (const milliseconds bound : {milliseconds(0), milliseconds(120)}) {
    SCOPED_TRACE(bound.count());
    const auto started = Clock::now();
    EXPECT_EQ(waitForLock(waiter.get(), LOCK_EX, bound), EWOULDBLOCK);
    EXPECT_GE(Clock::now() - started, bound);
  }
}

// The wait tries again every few milliseconds, whatever is left of the
// bound: a lock let go after 50 ms is taken then, not when the bound is
// nearly up (half of it is far more than a loaded machine adds).
TEST_F(MacosLockWaitTest, TakesTheLockOnceTheHolderLetsGo) {
  UniqueFd holder = openFile();
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(50));
    ::flock(holder.get(), LOCK_UN);
  });
  UniqueFd waiter = openFile();
  constexpr milliseconds kBound(10'000);
  const auto started = Clock::now();
  EXPECT_EQ(waitForLock(waiter.get(), LOCK_EX, kBound), 0);
  EXPECT_LT(Clock::now() - started, kBound / 2);
  release.join();
  // Held now: another open of the file is kept out.
  EXPECT_NE(::flock(holder.get(), LOCK_SH | LOCK_NB), 0);
}

}  // namespace
}  // namespace platform
