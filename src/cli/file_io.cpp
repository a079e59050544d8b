/*
 * Reads files by offset and puts changes on the disk in an order that survives a crash. Both
 * readers loop over reads that may come back short: one gathers the bytes into a string, the other
 * cuts them into lines and carries an unfinished line over to the next chunk. The writers work
 * through a flush of the file, a rename and a flush of the directory. Platform errors come back as
 * failures for the caller to pass on.
 */
#include "cli/file_io.h"

#include <algorithm>
#include <optional>

#include "cli/shared_directory.h"
#include "platform/directory_flush.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"

namespace cli {

Outcome<std::string> readWhole(platform::FileRef file, const std::string& path, size_t limit, int64_t from) {
  std::string bytes;
  size_t done = 0;
  while (done < limit) {
    // Grows only when full, by 64 KiB at a time, so the default limit of SIZE_MAX reserves nothing
    // up front. A limit of 100000 gives sizes 65536, then 100000.
    if (done == bytes.size()) bytes.resize(std::min(limit, bytes.size() + 65536));
    auto got = platform::readSome(file, bytes.data() + done, bytes.size() - done, from + static_cast<int64_t>(done));
    if (!got) return systemFailure(path, "read", got.error());
    if (*got == 0) break;
    done += *got;
  }
  bytes.resize(done);
  return bytes;
}

Status forEachLine(platform::FileRef file, const std::string& path, int64_t from, int64_t to, bool lockEachRead,
                   const std::function<Status(const FileLine&)>& visit) {
  constexpr size_t kChunkBytes = 1 << 20;
  std::string buffer;          // the unfinished last line of the chunks so far, then the next chunk
  int64_t bufferStart = from;  // the file offset of buffer[0]
  for (int64_t offset = from; offset < to;) {
    const size_t kept = buffer.size();
    buffer.resize(kept + static_cast<size_t>(std::min<int64_t>(kChunkBytes, to - offset)));
    size_t got = 0;
    {
      // Lives for this block only, so the lock is let go before `visit` runs.
      std::optional<platform::FileLock> lock;
      if (lockEachRead) {
        lock.emplace(file, platform::FileLock::Kind::kShared);
        if (lock->error()) return systemFailure(path, "flock", *lock->error());
      }
      auto read = platform::readSome(file, buffer.data() + kept, buffer.size() - kept, offset);
      if (!read) return systemFailure(path, "read", read.error());
      got = *read;
    }
    buffer.resize(kept + got);
    offset += static_cast<int64_t>(got);
    const bool atEnd = got == 0 || offset >= to;
    size_t start = 0;
    while (start < buffer.size()) {
      const size_t lf = buffer.find('\n', start);
      // An unfinished line waits for the next chunk; at the end it is handed over as unterminated.
      if (lf == std::string::npos && !atEnd) break;
      const size_t end = lf == std::string::npos ? buffer.size() : lf;
      // The bytes point into `buffer`, which changes after this loop: a visitor must copy what it
      // keeps.
      const FileLine line{bufferStart + static_cast<int64_t>(start),
                          std::string_view(buffer).substr(start, end - start), lf == std::string::npos};
      if (auto visited = visit(line); !visited) return visited;
      start = end + 1;
    }
    // After a last line without LF, `start` is one past the end: "ab\ncd" gives lines at 0 and 3,
    // then 6, cut to 5.
    start = std::min(start, buffer.size());
    buffer.erase(0, start);
    bufferStart += static_cast<int64_t>(start);
    if (got == 0) break;
  }
  return {};
}

Status flushDirectory(const std::string& directory) {
  auto flushed = platform::flushDirectory(directory, kExportFlush);
  if (!flushed) return systemFailure(directory, flushed.error().call, flushed.error().error);
  return {};
}

Status makeDirectories(const std::string& directory, unsigned permissions) {
  if (auto made = platform::makeDirectories(directory, permissions); !made)
    return Failure{platform::describe(made.error())};
  return {};
}

Status replaceFileWhole(const std::string& path, std::string_view bytes, unsigned permissions) {
  const std::string temporaryPath = path + ".mirrow-inbox.tmp";
  {
    auto temporary = platform::openToReplace(temporaryPath, permissions);
    if (!temporary) return systemFailure(temporaryPath, "open", temporary.error());
    // The bytes reach the disk before the name does.
    auto written = platform::appendAll(*temporary, bytes);
    // A failed write skips the flush and passes its error on, so `written` tells which step
    // failed.
    auto flushed = written ? platform::flushFile(*temporary, kExportFlush) : written;
    if (!flushed) {
      (void)platform::removeFile(temporaryPath);
      return systemFailure(temporaryPath, written ? "fsync" : "write", flushed.error());
    }
  }
  if (auto renamed = platform::renameReplacing(temporaryPath, path); !renamed) {
    (void)platform::removeFile(temporaryPath);
    return systemFailure(path, "rename", renamed.error());
  }
  // If this fails, the new bytes already stand at `path`.
  return flushDirectory(parentDirectory(path));
}

}  // namespace cli
