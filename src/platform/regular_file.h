// Reads, appends, truncation and flushes on an open regular file: what the
// store does to the inbox under its lock. Each returns the failed call's
// SystemError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/file.h"
#include "platform/result.h"
#include "platform/system_error.h"

namespace platform {

// The file's size now.
Result<std::int64_t, SystemError> fileSize(FileRef file);

// One write of `bytes` at the end of a file opened for appending: how many
// were written, which may be fewer (a full disk, a file-size limit).
Result<std::size_t, SystemError> appendSome(FileRef file, std::string_view bytes);

// All of `bytes` at the end of a file opened for appending (or just made,
// or cut to nothing), in as many writes as it takes. Where the file's position is wherever the last read
// left it (Windows), this is the write that still lands at the end.
Result<void, SystemError> appendAll(FileRef file, std::string_view bytes);

// At most `size` bytes at `offset` into `into`: how many were read, 0 at
// the end of the file.
Result<std::size_t, SystemError> readSome(FileRef file, char* into, std::size_t size, std::int64_t offset);

// Exactly `size` bytes at `offset` into `into`; a file that ends sooner
// gives EIO (under our lock it cannot shrink).
Result<void, SystemError> readExactly(FileRef file, char* into, std::size_t size, std::int64_t offset);

// Cuts (or extends) the file to `length` bytes.
Result<void, SystemError> truncateFile(FileRef file, std::int64_t length);

// What a flush does when the volume will not have the drive write out its
// own cache (macOS's F_FULLFSYNC; Linux and Windows have no such step): the
// inbox's flush takes fsync in its place only where the volume does not know
// the request (ENOTSUP, EINVAL, ENOTTY) and fails on any other error;
// mirrow-inbox's flushes of its exports and folders, often on a network or
// FAT volume, take fsync on any error, as SQLite does.
enum class FullFlushRefused { kFsyncIfUnknownToVolume, kFsync };

// Sends the file's data and size to the disk, and waits for it.
Result<void, SystemError> flushFile(FileRef file,
                                    FullFlushRefused fallback = FullFlushRefused::kFsyncIfUnknownToVolume);

}  // namespace platform
