#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/eintr.h"
#include "platform/posix/full_flush.h"

namespace platform {

Result<std::int64_t, int> fileSize(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return Error{errno};
  return std::int64_t{status.st_size};
}

Result<std::size_t, int> appendSome(int fd, std::string_view bytes) {
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  if (written < 0) return Error{errno};
  return static_cast<std::size_t>(written);
}

Result<std::size_t, int> readSome(int fd, char* into, std::size_t size, std::int64_t offset) {
  const ssize_t got = retryOnInterrupt([&] { return ::pread(fd, into, size, offset); });
  if (got < 0) return Error{errno};
  return static_cast<std::size_t>(got);
}

Result<void, int> readExactly(int fd, char* into, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    const ssize_t got = retryOnInterrupt([&] { return ::pread(fd, into, size, offset); });
    if (got == 0) return Error{EIO};
    if (got < 0) return Error{errno};
    into += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return {};
}

Result<void, int> truncateFile(int fd, std::int64_t length) {
  if (::ftruncate(fd, length) != 0) return Error{errno};
  return {};
}

Result<void, int> flushFile(int fd, [[maybe_unused]] FullFlushRefused fallback) {
#ifdef F_FULLFSYNC
  // macOS: fsync only hands the data to the drive, whose cache may still
  // lose it; F_FULLFSYNC has the drive write its cache out.
  return flushThroughDriveCache(fd, fallback, [](int file) { return ::fcntl(file, F_FULLFSYNC); });
#else
  if (::fsync(fd) != 0) return Error{errno};
  return {};
#endif
}

}  // namespace platform
