#include "platform/windows/support.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cerrno>
#include <vector>

namespace platform {

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

namespace {

// Above every errno value: a Windows code no errno value fits is carried as
// this plus the code.
constexpr int kWindowsErrorBase = 0x20000000;

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:    // no such server
    case ERROR_BAD_NET_NAME:   // no such share on it
    case ERROR_DEV_NOT_EXIST:  // a network drive no longer there
      return ENOENT;
    case ERROR_INVALID_NAME:  // a character names never hold: a quote, "a|b"
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD: return EPERM;
    // Another program has the file open without sharing it.
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_LOCK_VIOLATION: return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;
    // What the medium itself failed at: an input/output error indeed.
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return EIO;
  }
  // Every Win32 error code fits in 16 bits.
  return error <= 0xFFFF ? kWindowsErrorBase + static_cast<int>(error) : EIO;
}

}  // namespace

SystemError systemErrorOf(DWORD error) { return SystemError(errnoOf(error)); }

std::optional<DWORD> windowsErrorOf(int error) {
  if (error < kWindowsErrorBase) return std::nullopt;
  return static_cast<DWORD>(error - kWindowsErrorBase);
}

SystemError lastSystemError() { return systemErrorOf(::GetLastError()); }

std::optional<std::string> environmentValue(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length);
  return utf8FromWide(value);
}

namespace {

// The two calls of the known-folder lookup, from SHELL32 and ole32. They are
// loaded the first time a folder is looked up, not at every start: most
// starts need neither (XDG_DATA_HOME is set, or nothing is saved), and
// loading them is most of what a start costs.
struct KnownFolderCalls {
  using Get = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  using Free = void(WINAPI*)(LPVOID);
  Get get = nullptr;
  Free free = nullptr;
};

const KnownFolderCalls& knownFolderCalls() {
  static const KnownFolderCalls calls{systemCall<KnownFolderCalls::Get>(L"shell32.dll", "SHGetKnownFolderPath"),
                                      systemCall<KnownFolderCalls::Free>(L"ole32.dll", "CoTaskMemFree")};
  return calls;
}

}  // namespace

std::optional<std::string> knownFolder(const GUID& folder) {
  const KnownFolderCalls& calls = knownFolderCalls();
  if (!calls.get || !calls.free) return std::nullopt;
  PWSTR path = nullptr;
  std::optional<std::string> found;
  if (calls.get(folder, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK) found = utf8FromWide(path);
  calls.free(path);
  return found;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

FileKind kindOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kDirectory;
  return ::GetFileType(file) == FILE_TYPE_DISK ? FileKind::kRegularFile : FileKind::kDevice;
}

std::int64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

std::optional<std::string> otherOwnerOf(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return "an owner that cannot be read";
  // A file system without owners (FAT, exFAT) has nobody else's files.
  if (owner == nullptr) {
    ::LocalFree(descriptor);
    return std::nullopt;
  }
  bool mine = false;
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (const TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
      DWORD size = 0;
      ::GetTokenInformation(token, which, nullptr, 0, &size);
      std::vector<unsigned char> buffer(size);
      if (size == 0 || !::GetTokenInformation(token, which, buffer.data(), size, &size)) continue;
      const PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                          : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
      mine = mine || ::EqualSid(owner, sid);
    }
    ::CloseHandle(token);
  }
  std::optional<std::string> other;
  if (!mine) {
    LPWSTR text = nullptr;
    other = ::ConvertSidToStringSidW(owner, &text) ? "SID " + utf8FromWide(text) : std::string("another SID");
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return other;
}

}  // namespace platform
