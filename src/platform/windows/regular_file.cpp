#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>

#include "platform/windows/support.h"

namespace platform {

Result<std::int64_t, SystemError> fileSize(FileRef file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handleOf(file), &size)) return Error{lastSystemError()};
  return std::int64_t{size.QuadPart};
}

Result<std::size_t, SystemError> appendSome(FileRef file, std::string_view bytes) {
  // The handle can also cut the file (SetEndOfFile needs write access, which
  // turns off the system's own append-only positioning): every write goes
  // to the end explicitly, which holds under the store's exclusive lock.
  const HANDLE handle = handleOf(file);
  const LARGE_INTEGER none{};
  if (!::SetFilePointerEx(handle, none, nullptr, FILE_END)) return Error{lastSystemError()};
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
  if (!::WriteFile(handle, bytes.data(), size, &written, nullptr)) return Error{lastSystemError()};
  return std::size_t{written};
}

Result<std::size_t, SystemError> readSome(FileRef file, char* into, std::size_t size, std::int64_t offset) {
  // An OVERLAPPED with an offset reads there, as pread does, on a
  // synchronous handle too.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(handleOf(file), into, wanted, &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return Error{lastSystemError()};
  }
  return std::size_t{got};
}

Result<void, SystemError> readExactly(FileRef file, char* into, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    auto got = readSome(file, into, size, offset);
    if (!got) return Error{got.error()};
    if (*got == 0) return Error{EIO};
    into += *got;
    size -= *got;
    offset += static_cast<std::int64_t>(*got);
  }
  return {};
}

Result<void, SystemError> truncateFile(FileRef file, std::int64_t length) {
  const HANDLE handle = handleOf(file);
  LARGE_INTEGER end{};
  end.QuadPart = length;
  if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
    return Error{lastSystemError()};
  return {};
}

// FlushFileBuffers has the drive write its cache out too: nothing to fall back to.
Result<void, SystemError> flushFile(FileRef file, FullFlushRefused) {
  if (!::FlushFileBuffers(handleOf(file))) return Error{lastSystemError()};
  return {};
}

}  // namespace platform
