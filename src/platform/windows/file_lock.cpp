#include "platform/file_lock.h"

#include <cerrno>
#include <utility>

#include "platform/file_system.h"
#include "platform/shared_container.h"
#include "platform/windows/support.h"

namespace platform {

namespace {

// The whole file, however large it grows: the same range for every locker,
// so that a shared and an exclusive lock always meet. Windows locks are
// mandatory: every reader of the inbox takes one before it reads.
constexpr DWORD kWholeFile = MAXDWORD;

bool tryLock(HANDLE handle, DWORD flags) {
  OVERLAPPED fromTheStart{};
  return ::LockFileEx(handle, flags, 0, kWholeFile, kWholeFile, &fromTheStart);
}

}  // namespace

FileLock::FileLock(FileRef file, Kind kind, LockWait wait) : file_(file) {
  const HANDLE handle = handleOf(file_);
  const DWORD exclusive = kind == Kind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  if (!wait) {
    // On a synchronous handle, LockFileEx without FAIL_IMMEDIATELY returns
    // once the lock is held.
    if (!tryLock(handle, exclusive)) error_ = lastSystemError();
  } else {
    // A bounded wait: a try every 10 ms until the deadline. LockFileEx has no
    // timeout of its own, and cancelling a waiting call from another thread
    // would need an asynchronous handle.
    const auto deadline = std::chrono::steady_clock::now() + *wait;
    for (;;) {
      if (tryLock(handle, exclusive | LOCKFILE_FAIL_IMMEDIATELY)) break;
      if (::GetLastError() != ERROR_LOCK_VIOLATION) {
        error_ = lastSystemError();
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        error_ = SystemError(EWOULDBLOCK);
        break;
      }
      ::Sleep(10);
    }
  }
  held_ = !error_;
}

FileLock::FileLock(FileLock&& other) noexcept
    : file_(other.file_), error_(other.error_), held_(std::exchange(other.held_, false)) {}

void FileLock::release() {
  if (!held_) return;
  // The result is not looked at: closing the handle drops the lock anyway.
  OVERLAPPED fromTheStart{};
  ::UnlockFileEx(handleOf(file_), 0, kWholeFile, kWholeFile, &fromTheStart);
  held_ = false;
}

Result<File, SystemError> openDirectoryLock(const std::string& directory, std::string_view lockFileName) {
  // LockFileEx locks files only: the directory's lock is on a file in it.
  return openLockFile(joinPath(directory, lockFileName));
}

}  // namespace platform
