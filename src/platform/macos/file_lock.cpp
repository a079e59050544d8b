#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/posix/eintr.h"
#include "platform/posix/file_lock_wait.h"
#include "platform/shared_container.h"

namespace platform {

// macOS has no timer that signals one thread, so nothing can interrupt a
// blocking flock for this thread alone: the wait tries LOCK_NB again every
// 10 ms until the deadline. A waiter is not queued by the kernel, so it may
// lose a free lock to a newcomer; the bound still ends its wait.
int waitForLock(int fd, int operation, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kRetryInterval = std::chrono::milliseconds(10);
  const Clock::time_point deadline = Clock::now() + bound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left <= std::chrono::microseconds::zero()) return EWOULDBLOCK;
    // usleep's interruption by a signal only shortens one pause.
    ::usleep(static_cast<useconds_t>(std::min<std::chrono::microseconds>(left, kRetryInterval).count()));
    if (retryOnInterrupt([&] { return ::flock(fd, operation | LOCK_NB); }) == 0) return 0;
    if (errno != EWOULDBLOCK) return errno;
  }
}

// Apple's flock(2) may refuse a directory's descriptor (ENOTSUP, "not of
// the correct type"), and nothing tells which of APFS, HFS+ and SMB take it:
// the lock is on a file in the directory, as on Windows.
Result<File, SystemError> openDirectoryLock(const std::string& directory, std::string_view lockFileName) {
  return openLockFile(joinPath(directory, lockFileName));
}

}  // namespace platform
