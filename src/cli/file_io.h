// The file calls mirrow-inbox makes durable: whole reads, flushed writes,
// flushed directory entries and directories made with their parents. Every
// failure names the path and the system's error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "platform/directories.h"
#include "platform/file.h"
#include "platform/regular_file.h"

namespace cli {

// The bytes of `file` (the one at `path`) from offset `from` to its end, at
// most `limit` of them.
Outcome<std::string> readWhole(platform::FileRef file, const std::string& path, size_t limit = SIZE_MAX,
                               int64_t from = 0);

// One line of a file read in chunks: where it starts, its bytes without the
// LF, and whether it is a last line without one.
struct FileLine {
  int64_t offset;
  std::string_view bytes;
  bool unterminated;
};

// Reads `file` (the one at `path`) from `from` up to `to` in chunks, holding
// one chunk and the longest line at most, and hands each line (empty ones
// too) to `visit`, stopping at its first failure. With `lockEachRead` every
// read is made under a shared flock of its own, let go before the lines are
// handed over. A file that ends before `to` (emptied meanwhile) ends there.
Status forEachLine(platform::FileRef file, const std::string& path, int64_t from, int64_t to, bool lockEachRead,
                   const std::function<Status(const FileLine&)>& visit);

// How mirrow-inbox flushes what it writes outside the inbox (exports,
// folders, settings): on a volume that will not write out the drive's cache,
// with the fsync it has.
inline constexpr platform::FullFlushRefused kExportFlush = platform::FullFlushRefused::kFsync;

// Flushes the directory's entries (a file made, renamed or removed in it) to
// the disk, as kExportFlush says.
Status flushDirectory(const std::string& directory);

// Puts `bytes` at `path` whole or not at all: written under the temporary
// name `path` + ".mirrow-inbox.tmp" (private with `permissions`, truncated if a
// crash left it, never through a symbolic link), flushed, renamed over
// `path`, and the directory flushed. After a crash the file at `path` is the
// old one or the whole new one; a failure leaves no temporary file.
Status replaceFileWhole(const std::string& path, std::string_view bytes, unsigned permissions);

using platform::parentDirectory;

// Makes `directory` and any missing parents with `permissions` (as
// platform::makeDirectories takes them); no failure when it is already a
// directory. Flushes the parent of each directory made.
Status makeDirectories(const std::string& directory, unsigned permissions);

}  // namespace cli
