// Flushing a directory's entries to the disk: on Linux a file made, renamed
// or removed is durable only once its directory is flushed too. Opening and
// flushing are apart, so a directory that cannot be opened fails a step
// before anything is written.
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/regular_file.h"
#include "platform/result.h"
#include "platform/system_error.h"

namespace platform {

// The directory opened for flushing; else the error of open(2).
Result<File, SystemError> openDirectoryForFlush(const std::string& directory);

// fsync(2) of a directory opened by openDirectoryForFlush, as flushFile
// flushes a file; else its error.
Result<void, SystemError> flushDirectory(FileRef directory,
                                 FullFlushRefused fallback = FullFlushRefused::kFsyncIfUnknownToVolume);

// Both at once; else the failing call's name and its error.
struct DirectoryFlushFailure {
  const char* call;  // "open", or the flush: "fsync" (F_FULLFSYNC on macOS)
  SystemError error;
};
Result<void, DirectoryFlushFailure> flushDirectory(
    const std::string& directory, FullFlushRefused fallback = FullFlushRefused::kFsyncIfUnknownToVolume);

}  // namespace platform
