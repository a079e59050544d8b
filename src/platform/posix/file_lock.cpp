#include "platform/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <utility>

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

FileLock::FileLock(int fd, Kind kind, LockWait wait) : fd_(fd) {
  const int operation = kind == Kind::kShared ? LOCK_SH : LOCK_EX;
  // An interrupted wait is no failure: it waits again.
  error_ = wait ? lockWithin(fd_, operation, *wait)
                : (retryOnInterrupt([&] { return ::flock(fd_, operation); }) == 0 ? 0 : errno);
  held_ = error_ == 0;
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_), error_(other.error_), held_(std::exchange(other.held_, false)) {}

void FileLock::release() {
  if (!held_) return;
  // The result is not looked at: closing the descriptor drops the lock anyway.
  retryOnInterrupt([&] { return ::flock(fd_, LOCK_UN); });
  held_ = false;
}

}  // namespace platform
