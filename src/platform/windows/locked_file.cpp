#include "platform/locked_file.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/windows/support.h"

namespace platform {

namespace {

using Step = LockedOpenFailure::Step;

HANDLE openAt(const std::wstring& path, DWORD access, DWORD disposition) {
  // Shared for reading, writing and deleting, as a file on Linux is: the
  // notes app and mirrow-inbox open it meanwhile, and drain replaces it.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself,
  // never what it points to, so that it can be refused (O_NOFOLLOW).
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// What stands at the path now, next to the file held open and locked.
using AtPath = LockedFile::AtPath;
Result<AtPath, LockedOpenFailure> whatIsAt(const std::wstring& path, const BY_HANDLE_FILE_INFORMATION& held) {
  const OwnedHandle atPath(openAt(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING));
  if (atPath.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED) return AtPath::kNothing;  // or being deleted
    return LockedOpenFailure{Step::kLstat, systemErrorOf(error)};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(atPath.get(), &info)) return LockedOpenFailure{Step::kLstat, lastSystemError()};
  return held.nNumberOfLinks > 0 && identityOf(info) == identityOf(held) ? AtPath::kHeldFile : AtPath::kOtherFile;
}

}  // namespace

Result<LockedFile, LockedOpenFailure> LockedFile::open(const std::string& path, const Options& options) {
  const std::wstring wide = wideFromUtf8(path);
  // Appending is the store's own (appendSome moves to the end for each
  // write): the handle only needs to be writable.
  const bool writing = options.mode != OpenMode::kRead;
  const DWORD access = GENERIC_READ | (writing ? GENERIC_WRITE : 0);
  const auto deadline = std::chrono::steady_clock::now() + options.wait.value_or(std::chrono::milliseconds::zero());
  // As on Linux: start-overs until the deadline, none once it has passed.
  for (bool startingOver = false;; startingOver = true) {
    if (startingOver && options.wait && std::chrono::steady_clock::now() >= deadline)
      return LockedOpenFailure{Step::kLockTimedOut};
    LockedFile file;
    OwnedHandle handle(openAt(wide, access, options.create ? OPEN_ALWAYS : OPEN_EXISTING));
    if (handle.get() == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND && !options.create) return file;  // nothing there: no failure
      return LockedOpenFailure{Step::kOpen, systemErrorOf(error)};
    }
    // OPEN_ALWAYS says ERROR_ALREADY_EXISTS when the file was there.
    file.created_ = options.create && ::GetLastError() != ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) return LockedOpenFailure{Step::kFstat, lastSystemError()};
    // A link at the path fails the open, as O_NOFOLLOW makes it on Linux.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return LockedOpenFailure{Step::kOpen, SystemError(ELOOP)};
    if (kindOf(handle.get(), info) != FileKind::kRegularFile) return LockedOpenFailure{Step::kNotRegularFile};
    if (options.ownedByMe && otherOwnerOf(handle.get())) return LockedOpenFailure{Step::kNotOwned};

    file.file_ = adoptHandle(std::move(handle));
    file.lock_.emplace(file.file_, options.lock, options.wait ? remainingUntil(deadline) : std::nullopt);
    if (const std::optional<SystemError>& error = file.lock_->error()) {
      const bool timedOut = options.wait && file.lock_->heldElsewhere();
      return LockedOpenFailure{timedOut ? Step::kLockTimedOut : Step::kLock, error};
    }
    // Looked at again under the lock: the size another writer left.
    if (!::GetFileInformationByHandle(handleOf(file.file_), &info))
      return LockedOpenFailure{Step::kFstat, lastSystemError()};
    file.size_ = sizeOf(info);
    file.identity_ = identityOf(info);

    auto atPath = whatIsAt(wide, info);
    if (!atPath) return atPath.error();
    if (auto settled = settle(file, *atPath, options)) return std::move(*settled);
  }
}

}  // namespace platform
