#include "cli/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "cli/shared_directory.h"
#include "platform/directory_flush.h"
#include "platform/eintr.h"
#include "platform/fd_io.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace cli {

Outcome<std::string> readWhole(int fd, const std::string& path, size_t limit, off_t from) {
  std::string bytes;
  size_t done = 0;
  while (done < limit) {
    if (done == bytes.size()) bytes.resize(std::min(limit, bytes.size() + 65536));
    const ssize_t got = platform::retryOnInterrupt(
        [&] { return ::pread(fd, bytes.data() + done, bytes.size() - done, from + static_cast<off_t>(done)); });
    if (got < 0) return systemFailure(path, "read", errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

Status forEachLine(int fd, const std::string& path, off_t from, off_t to, bool lockEachRead,
                   const std::function<Status(const FileLine&)>& visit) {
  constexpr size_t kChunkBytes = 1 << 20;
  std::string buffer;       // the unfinished last line of the chunks so far, then the next chunk
  off_t bufferStart = from;  // the file offset of buffer[0]
  for (off_t offset = from; offset < to;) {
    const size_t kept = buffer.size();
    buffer.resize(kept + static_cast<size_t>(std::min<off_t>(kChunkBytes, to - offset)));
    ssize_t got = 0;
    {
      std::optional<platform::FileLock> lock;
      if (lockEachRead) {
        lock.emplace(fd, platform::FileLock::Kind::kShared);
        if (lock->error() != 0) return systemFailure(path, "flock", lock->error());
      }
      got = platform::retryOnInterrupt([&] { return ::pread(fd, buffer.data() + kept, buffer.size() - kept, offset); });
    }
    if (got < 0) return systemFailure(path, "read", errno);
    buffer.resize(kept + static_cast<size_t>(got));
    offset += got;
    const bool atEnd = got == 0 || offset >= to;
    size_t start = 0;
    while (start < buffer.size()) {
      const size_t lf = buffer.find('\n', start);
      if (lf == std::string::npos && !atEnd) break;
      const size_t end = lf == std::string::npos ? buffer.size() : lf;
      const FileLine line{bufferStart + static_cast<off_t>(start),
                          std::string_view(buffer).substr(start, end - start), lf == std::string::npos};
      if (auto visited = visit(line); !visited) return visited;
      start = end + 1;
    }
    start = std::min(start, buffer.size());
    buffer.erase(0, start);
    bufferStart += static_cast<off_t>(start);
    if (got == 0) break;
  }
  return {};
}

Status flushDirectory(const std::string& directory) {
  auto flushed = platform::flushDirectory(directory);
  if (!flushed) return systemFailure(directory, flushed.error().call, flushed.error().error);
  return {};
}

Status makeDirectories(const std::string& directory, mode_t mode) {
  if (auto made = platform::makeDirectories(directory, mode); !made) return Failure{platform::describe(made.error())};
  return {};
}

Status replaceFileWhole(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string temporaryPath = path + ".mirrow-inbox.tmp";
  {
    platform::UniqueFd fd(platform::openRetrying(
        temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (!fd) return systemFailure(temporaryPath, "open", errno);
    // The bytes reach the disk before the name does.
    const bool written = platform::writeAll(fd.get(), bytes);
    if (!written || ::fsync(fd.get()) != 0) {
      const int error = errno;
      ::unlink(temporaryPath.c_str());
      return systemFailure(temporaryPath, written ? "fsync" : "write", error);
    }
  }
  if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporaryPath.c_str());
    return systemFailure(path, "rename", error);
  }
  return flushDirectory(parentDirectory(path));
}

}  // namespace cli
