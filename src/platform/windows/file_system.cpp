#include "platform/file_system.h"

#include <cerrno>

#include "platform/shared_container.h"
#include "platform/windows/support.h"

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` with CreateFileW. Shared for reading, writing and deleting, as a file on Linux
// is. With `refuseLinks`, FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic
// link or junction itself, which is then refused with ELOOP (O_NOFOLLOW).
Result<File, SystemError> openHandle(const std::string& path, DWORD access, DWORD disposition, bool refuseLinks,
                                 DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  OwnedHandle handle(::CreateFileW(wideFromUtf8(path).c_str(), access, kShareAll, nullptr, disposition,
                                   flags | (refuseLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return Error{lastSystemError()};
  if (refuseLinks) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) return Error{lastSystemError()};
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Error{ELOOP};
  }
  return adoptHandle(std::move(handle));
}

Result<void, SystemError> done(BOOL succeeded) {
  if (!succeeded) return Error{lastSystemError()};
  return {};
}

}  // namespace

const FileNameRules kSystemFileNameRules = kWindowsFileNameRules;

// Asked of the system (GetFullPathNameW names "C:\notes\nul.txt" "\\.\NUL"),
// not of a list, since the rules differ between Windows versions.
bool namesReservedDevice(const std::string& path) {
  const std::wstring wide = wideFromUtf8(path);
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::wstring full(size, L'\0');
  full.resize(::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
  // "\\.\NUL", "\\.\COM1", "\\.\C:" (a volume); "\\.\C:\x" is a file on it.
  return full.starts_with(L"\\\\.\\") && full.find(L'\\', 4) == std::wstring::npos;
}

Result<File, SystemError> openToRead(const std::string& path, Links links) {
  return openHandle(path, GENERIC_READ, OPEN_EXISTING, links == Links::kRefuse);
}

Result<File, SystemError> openToReplace(const std::string& path, unsigned) {
  // No mode on Windows: the file inherits its directory's access list.
  // CREATE_ALWAYS truncates what a crash left.
  return openHandle(path, GENERIC_WRITE, CREATE_ALWAYS, true);
}

Result<AppendTarget, SystemError> openToAppend(const std::string& path, unsigned) {
  // Every write goes to the end explicitly (appendSome): the handle also
  // reads the file's end and cuts back a failed append.
  auto opened = openHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true);
  if (!opened) return Error{opened.error()};
  AppendTarget target;
  target.file = std::move(*opened);
  const HANDLE handle = handleOf(target.file);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return Error{lastSystemError()};
  target.identity = identityOf(info);
  target.kind = kindOf(handle, info);
  target.size = sizeOf(info);
  return target;
}

Result<File, SystemError> openLockFile(const std::string& path) {
  return openHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true);
}

Result<void, SystemError> makeMarkerFile(const std::string& path) {
  // CREATE_NEW fails when anything stands there, as O_EXCL does.
  auto made = openHandle(path, GENERIC_WRITE, CREATE_NEW, false);
  if (!made) return Error{made.error()};
  return {};
}

Result<void, SystemError> renameReplacing(const std::string& from, const std::string& to) {
  const std::wstring source = wideFromUtf8(from), target = wideFromUtf8(to);
  // The file replaced is usually open (the inbox, under the lock of the
  // process replacing it), and a rename over an open file is refused.
  // ReplaceFileW moves the open file out of the way first (every opener
  // shares deleting): those who have it open keep the old file, and find
  // the new one at the path once they look again.
  if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
    return {};
  // Nothing there yet: a plain rename. MOVEFILE_WRITE_THROUGH: the rename is
  // on the disk when the call returns.
  if (::GetLastError() != ERROR_FILE_NOT_FOUND) return Error{lastSystemError()};
  return done(::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

Result<void, SystemError> renameWithoutReplacing(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the rename fails when `to` exists.
  return done(::MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH));
}

Result<void, SystemError> removeFile(const std::string& path) {
  const std::wstring wide = wideFromUtf8(path);
  if (::DeleteFileW(wide.c_str())) return {};
  const DWORD error = ::GetLastError();
  // A directory in a file's place says so, as unlink(2) does.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Error{EISDIR};
  return Error{systemErrorOf(error)};
}

Result<void, SystemError> removeDirectory(const std::string& path) {
  return done(::RemoveDirectoryW(wideFromUtf8(path).c_str()));
}

Result<PathStatus, SystemError> statusAt(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a directory too; a link is followed.
  OwnedHandle handle(::CreateFileW(wideFromUtf8(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return Error{lastSystemError()};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return Error{lastSystemError()};
  PathStatus found;
  found.kind = kindOf(handle.get(), info);
  found.size = sizeOf(info);
  found.otherOwner = otherOwnerOf(handle.get());
  return found;
}

}  // namespace platform
