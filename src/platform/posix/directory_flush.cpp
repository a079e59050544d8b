#include "platform/directory_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"
#include "platform/regular_file.h"

namespace platform {

namespace {

// The call flushFile makes, as failures name it.
#ifdef F_FULLFSYNC
constexpr const char* kFlushCall = "F_FULLFSYNC";
#else
constexpr const char* kFlushCall = "fsync";
#endif

}  // namespace

Result<File, SystemError> openDirectoryForFlush(const std::string& directory) {
  // Read-only is enough to fsync it; O_DIRECTORY makes sure it is one.
  File opened = adoptDescriptor(openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened) return Error{errno};
  return opened;
}

Result<void, SystemError> flushDirectory(FileRef directory, FullFlushRefused fallback) {
  // The same flush as a file's: F_FULLFSYNC where there is one (macOS).
  return flushFile(directory, fallback);
}

Result<void, DirectoryFlushFailure> flushDirectory(const std::string& directory, FullFlushRefused fallback) {
  auto opened = openDirectoryForFlush(directory);
  if (!opened) return DirectoryFlushFailure{"open", opened.error()};
  if (auto flushed = flushDirectory(*opened, fallback); !flushed)
    return DirectoryFlushFailure{kFlushCall, flushed.error()};
  return {};
}

}  // namespace platform
