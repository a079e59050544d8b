#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include "platform/windows/support.h"

namespace platform {

namespace {

// The errno values the Windows forms give, in the words Linux prints for
// them, so that a message reads the same on every system: Windows' own C
// runtime has "Resource device" for EBUSY and "Unknown error" for ELOOP.
const char* posixText(int error) {
  switch (error) {
    case EPERM: return "Operation not permitted";
    case ENOENT: return "No such file or directory";
    case EIO: return "Input/output error";
    case EBADF: return "Bad file descriptor";
    case ENOMEM: return "Cannot allocate memory";
    case EACCES: return "Permission denied";
    case EBUSY: return "Device or resource busy";
    case EEXIST: return "File exists";
    case EXDEV: return "Invalid cross-device link";
    case ENOTDIR: return "Not a directory";
    case EISDIR: return "Is a directory";
    case EINVAL: return "Invalid argument";
    case EMFILE: return "Too many open files";
    case ENOSPC: return "No space left on device";
    case EROFS: return "Read-only file system";
    case EPIPE: return "Broken pipe";
    case ENAMETOOLONG: return "File name too long";
    case ENOTEMPTY: return "Directory not empty";
    case EILSEQ: return "Invalid or incomplete multibyte or wide character";
    case ELOOP: return "Too many levels of symbolic links";
    case EWOULDBLOCK: return "Resource temporarily unavailable";
  }
  return nullptr;
}

// The system's message for a Windows error, without the line break and the
// period that close it: the programs print a reason after a colon.
std::string systemMessage(DWORD error) {
  LPWSTR text = nullptr;
  // FORMAT_MESSAGE_IGNORE_INSERTS: a message with %1 in it is printed as it
  // stands, with nothing read for the insert.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string words = length > 0 ? utf8FromWide({text, length}) : std::string();
  ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  if (words.ends_with('.')) words.pop_back();
  return words.empty() ? "Windows error " + std::to_string(error) : words;
}

}  // namespace

std::string SystemError::text() const {
  if (const std::optional<DWORD> windowsError = windowsErrorOf(code_)) return systemMessage(*windowsError);
  if (const char* text = posixText(code_)) return text;
  return std::strerror(code_);
}

}  // namespace platform
