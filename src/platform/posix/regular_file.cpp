/*
 * Measures, reads, appends to, truncates and flushes a file that is already open, returning a
 * failed call's errno as the error. Reads go through pread at an explicit offset, so they neither
 * use nor move the descriptor's own position. Nothing here opens or closes the file.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"
#include "platform/posix/full_flush.h"

namespace platform {

Result<std::int64_t, SystemError> fileSize(FileRef file) {
  struct stat status {};
  if (::fstat(descriptorOf(file), &status) != 0) return Error{errno};
  return std::int64_t{status.st_size};
}

// Makes one write and does not repeat it: fewer bytes than given may be taken, and an interruption
// before any byte comes back as EINTR.
Result<std::size_t, SystemError> appendSome(FileRef file, std::string_view bytes) {
  const ssize_t written = ::write(descriptorOf(file), bytes.data(), bytes.size());
  if (written < 0) return Error{errno};
  return static_cast<std::size_t>(written);
}

// A count of 0 for a nonzero size means the offset is at or past the end.
Result<std::size_t, SystemError> readSome(FileRef file, char* into, std::size_t size, std::int64_t offset) {
  const ssize_t got = retryOnInterrupt([&] { return ::pread(descriptorOf(file), into, size, offset); });
  if (got < 0) return Error{errno};
  return static_cast<std::size_t>(got);
}

Result<void, SystemError> readExactly(FileRef file, char* into, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    const ssize_t got = retryOnInterrupt([&] { return ::pread(descriptorOf(file), into, size, offset); });
    // The file ended too early; pread sets no errno for that, so EIO reports it.
    if (got == 0) return Error{EIO};
    if (got < 0) return Error{errno};
    // After a short read, 4 of 10 bytes at offset 100, the next asks for 6 at 104.
    into += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return {};
}

Result<void, SystemError> truncateFile(FileRef file, std::int64_t length) {
  if (::ftruncate(descriptorOf(file), length) != 0) return Error{errno};
  return {};
}

Result<void, SystemError> flushFile(FileRef file, [[maybe_unused]] FullFlushRefused fallback) {
#ifdef F_FULLFSYNC
  // macOS: fsync only hands the data to the drive, whose cache may still
  // lose it; F_FULLFSYNC has the drive write its cache out.
  return flushThroughDriveCache(descriptorOf(file), fallback, [](int file) { return ::fcntl(file, F_FULLFSYNC); });
#else
  if (::fsync(descriptorOf(file)) != 0) return Error{errno};
  return {};
#endif
}

}  // namespace platform
