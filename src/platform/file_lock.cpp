#include "platform/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <utility>

#include "platform/eintr.h"

namespace platform {

FileLock::FileLock(int fd, Kind kind) : fd_(fd) {
  const int operation = kind == Kind::kShared ? LOCK_SH : LOCK_EX;
  // An interrupted wait is no failure: it waits again.
  if (retryOnInterrupt([&] { return ::flock(fd_, operation); }) != 0) {
    error_ = errno;
  } else {
    held_ = true;
  }
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_), error_(other.error_), held_(std::exchange(other.held_, false)) {}

void FileLock::release() {
  if (!held_) return;
  // The result is not looked at: closing the descriptor drops the lock anyway.
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

AtPath whatIsAt(const std::string& path, const struct stat& held) {
  struct stat atPath {};
  if (::lstat(path.c_str(), &atPath) != 0) return errno == ENOENT ? AtPath::kNothing : AtPath::kUnknown;
  const bool same = held.st_nlink > 0 && atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino;
  return same ? AtPath::kHeldFile : AtPath::kOtherFile;
}

}  // namespace platform
