// The flock held by FileLock, seen through a second open of the same file
// (flock locks belong to the open file, so this process can test them).
#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/posix/descriptor.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

class FileLockTest : public ::testing::Test {
 protected:
  File openFile() const { return adoptDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)); }

  // Whether another open of the file could take a lock of `operation` now.
  bool otherCanLock(int operation) const {
    File other = openFile();
    if (::flock(descriptorOf(other), operation | LOCK_NB) == 0) return true;
    EXPECT_EQ(errno, EWOULDBLOCK);
    return false;
  }

  testing_support::TempDir dir;
  std::string path = dir / "locked";
};

TEST_F(FileLockTest, ExclusiveKeepsEveryoneOutUntilItsScopeEnds) {
  File fd = openFile();
  {
    FileLock lock(fd, FileLock::Kind::kExclusive);
    ASSERT_EQ(lock.error(), std::nullopt);
    EXPECT_FALSE(otherCanLock(LOCK_SH));
    EXPECT_FALSE(otherCanLock(LOCK_EX));
  }
  EXPECT_TRUE(otherCanLock(LOCK_EX));
}

TEST_F(FileLockTest, SharedLetsReadersInAndKeepsWritersOut) {
  File fd = openFile();
  FileLock lock(fd, FileLock::Kind::kShared);
  ASSERT_EQ(lock.error(), std::nullopt);
  EXPECT_TRUE(otherCanLock(LOCK_SH));
  EXPECT_FALSE(otherCanLock(LOCK_EX));
  lock.release();
  lock.release();  // idempotent
  EXPECT_TRUE(otherCanLock(LOCK_EX));
}

TEST_F(FileLockTest, AMovedLockIsReleasedOnceByItsNewOwner) {
  File fd = openFile();
  std::optional<FileLock> moved;
  {
    FileLock lock(fd, FileLock::Kind::kExclusive);
    moved.emplace(std::move(lock));
  }
  EXPECT_FALSE(otherCanLock(LOCK_EX));
  moved.reset();
  EXPECT_TRUE(otherCanLock(LOCK_EX));
}

TEST_F(FileLockTest, ReportsTheErrorOfABadDescriptor) {
  FileLock lock(borrowDescriptor(-1), FileLock::Kind::kShared);
  EXPECT_EQ(lock.error(), SystemError(EBADF));
}

}  // namespace
}  // namespace platform
