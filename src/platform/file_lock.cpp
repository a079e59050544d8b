#include "platform/file_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/eintr.h"

namespace platform {

namespace {

// A bounded wait asks again and again without blocking, pausing a little
// longer each time (as SQLite's busy timeout does): flock itself has no
// timeout, and interrupting a blocking flock with a timer signal would reach
// every thread of the server.
int lockWithin(int fd, int operation, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + bound;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (retryOnInterrupt([&] { return ::flock(fd, operation | LOCK_NB); }) == 0) return 0;
    if (errno != EWOULDBLOCK) return errno;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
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
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace platform
