#include "platform/directory_flush.h"

namespace platform {

// NTFS journals its directory entries itself: a file's entry is durable once
// FlushFileBuffers on the file has returned, so there is no directory to
// open or flush. The empty descriptor tells the store so.
Result<UniqueFd, int> openDirectoryForFlush(const std::string&) { return UniqueFd(); }

Result<void, int> flushDirectory(const UniqueFd&, FullFlushRefused) { return {}; }

Result<void, DirectoryFlushFailure> flushDirectory(const std::string&, FullFlushRefused) { return {}; }

}  // namespace platform
