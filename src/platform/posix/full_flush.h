// macOS's flush of a file or directory (posix/regular_file.cpp where
// F_FULLFSYNC exists): the drive's cache written out, and where the volume
// refuses that, the fsync that FullFlushRefused allows. The request is a
// parameter, so that its refusals can be made up on any system.
#pragma once

#include <unistd.h>

#include <cerrno>

#include "platform/regular_file.h"
#include "platform/result.h"

namespace platform {

// `fullFlush(fd)` is fcntl(fd, F_FULLFSYNC): 0, or -1 with errno set.
template <typename FullFlush>
Result<void, SystemError> flushThroughDriveCache(int fd, FullFlushRefused fallback, FullFlush fullFlush) {
  if (fullFlush(fd) == 0) return {};
  const int refused = errno;
  const bool unknownToVolume = refused == ENOTSUP || refused == EINVAL || refused == ENOTTY;
  if (fallback == FullFlushRefused::kFsyncIfUnknownToVolume && !unknownToVolume) return Error{refused};
  if (::fsync(fd) != 0) return Error{errno};
  return {};
}

}  // namespace platform
