#include "platform/directory_flush.h"

namespace platform {

// NTFS journals its directory entries itself: a file's entry is durable once
// FlushFileBuffers on the file has returned, so there is no directory to
// open or flush. The empty File tells the store so.
Result<File, SystemError> openDirectoryForFlush(const std::string&) { return File(); }

Result<void, SystemError> flushDirectory(FileRef, FullFlushRefused) { return {}; }

Result<void, DirectoryFlushFailure> flushDirectory(const std::string&, FullFlushRefused) { return {}; }

}  // namespace platform
