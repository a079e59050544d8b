#include "platform/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <utility>

#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"
#include "platform/posix/file_lock_wait.h"

namespace platform {

namespace {

int lockWithin(int fd, int operation, std::chrono::milliseconds bound) {
  // A signal may interrupt even the try that does not wait: it tries again.
  if (retryOnInterrupt([&] { return ::flock(fd, operation | LOCK_NB); }) == 0) return 0;
  if (errno != EWOULDBLOCK) return errno;
  if (bound <= std::chrono::milliseconds::zero()) return EWOULDBLOCK;
  return waitForLock(fd, operation, bound);
}

}  // namespace

FileLock::FileLock(FileRef file, Kind kind, LockWait wait) : file_(file) {
  const int fd = descriptorOf(file_);
  const int operation = kind == Kind::kShared ? LOCK_SH : LOCK_EX;
  // An interrupted wait is no failure: it waits again.
  const int error = wait ? lockWithin(fd, operation, *wait)
                         : (retryOnInterrupt([&] { return ::flock(fd, operation); }) == 0 ? 0 : errno);
  if (error != 0) error_ = SystemError(error);
  held_ = !error_;
}

FileLock::FileLock(FileLock&& other) noexcept
    : file_(other.file_), error_(other.error_), held_(std::exchange(other.held_, false)) {}

void FileLock::release() {
  if (!held_) return;
  // The result is not looked at: closing the descriptor drops the lock anyway.
  retryOnInterrupt([&] { return ::flock(descriptorOf(file_), LOCK_UN); });
  held_ = false;
}

}  // namespace platform
