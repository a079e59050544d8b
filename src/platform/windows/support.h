// What the Windows implementations of the facilities share: paths and
// environment values turned between UTF-8 (the program's text everywhere)
// and UTF-16 (the system's), Windows error codes turned into SystemError
// values (an errno value, or the Windows code carried), a HANDLE inside a
// File, and what an open file's information says of it.
// Included only by the sources in src/platform/windows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/file_kind.h"
#include "platform/locked_file.h"
#include "platform/system_error.h"

namespace platform {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// The function `name` of the system DLL `library`, loaded when first asked
// for rather than at every start (SHELL32 and ole32 are most of what a
// start costs); nothing when either is not there. Only from the system
// folder, so that no DLL of that name beside the program or in the working
// directory is loaded instead.
template <class Call>
Call systemCall(const wchar_t* library, const char* name) {
  HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Through void (*)(): GetProcAddress's type fits no call, and this one
  // cast is the documented way to say so.
  return module ? reinterpret_cast<Call>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name))) : nullptr;
}

// A Windows error code as the error the layers above report: the errno
// value where one means the same (a path the system refuses is EINVAL, a
// share that is not there ENOENT, a file another program holds open without
// sharing EBUSY); else a number above every errno value that carries the
// Windows code itself, which SystemError::text() prints in the system's words.
SystemError systemErrorOf(DWORD error);
// The same for GetLastError().
SystemError lastSystemError();
// The Windows code such a number carries; nothing for an errno value.
std::optional<DWORD> windowsErrorOf(int error);

// An environment variable's value, read as UTF-16 so that no code page
// mangles it; nothing when it is unset.
std::optional<std::string> environmentValue(const wchar_t* name);

// A known folder's path (FOLDERID_LocalAppData, say), from the known-folder
// lookup; nothing when it is not found.
std::optional<std::string> knownFolder(const GUID& folder);

// A handle closed when it goes out of scope, until a File owns it;
// CreateFileW's failure, INVALID_HANDLE_VALUE, may be held and is never
// closed.
struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The handle inside a File or FileRef: no layer above the platform sees it.
struct NativeFile {
  static HANDLE handleOf(FileRef file) { return reinterpret_cast<HANDLE>(file.native_); }
  static File adopt(HANDLE handle) { return File(reinterpret_cast<std::intptr_t>(handle)); }
  static FileRef borrow(HANDLE handle) { return FileRef(reinterpret_cast<std::intptr_t>(handle)); }
};

// The handle of an open file; INVALID_HANDLE_VALUE for none.
inline HANDLE handleOf(FileRef file) { return NativeFile::handleOf(file); }
// A File that owns `handle` from now on (one with INVALID_HANDLE_VALUE is
// empty).
inline File adoptHandle(OwnedHandle handle) { return NativeFile::adopt(handle.release()); }
// `handle`, borrowed: a standard stream's.
inline FileRef borrowHandle(HANDLE handle) { return NativeFile::borrow(handle); }

// The file's identity: its volume and its index there.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info);
// What the open file is. A device (CON, NUL...) or a pipe opens too, and
// is a kDevice: only a file on disk is a regular file.
FileKind kindOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info);
// The file's size in bytes.
std::int64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info);

// The owner of the open file or directory in words ("SID S-1-5-21-..."),
// when it is neither this process's user nor the default owner the user's
// token gives new files (an elevated administrator's files belong to the
// Administrators group); nothing when it is one of them, or when the file
// system keeps no owners (FAT). A failure to read the owner counts as
// another owner.
std::optional<std::string> otherOwnerOf(HANDLE file);

}  // namespace platform
