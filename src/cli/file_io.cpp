#include "cli/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/shared_directory.h"
#include "platform/directory_flush.h"
#include "platform/eintr.h"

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

Status flushDirectory(const std::string& directory) {
  auto flushed = platform::flushDirectory(directory);
  if (!flushed) return systemFailure(directory, flushed.error().call, flushed.error().error);
  return {};
}

std::string parentDirectory(const std::string& path) {
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return ".";
  parent.resize(slash == 0 ? 1 : slash);
  return parent;
}

Status makeDirectories(const std::string& directory, mode_t mode) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return {};
    return systemFailure(directory, "", ENOTDIR);
  }
  if (errno != ENOENT) return systemFailure(directory, "stat", errno);
  const std::string parent = parentDirectory(directory);
  if (parent != directory) {
    if (auto made = makeDirectories(parent, mode); !made) return made;
  }
  if (::mkdir(directory.c_str(), mode) != 0) {
    // Made by someone else meanwhile is fine; a symbolic link to nothing
    // (which stat above did not see) is not a directory made.
    const int error = errno;
    if (error != EEXIST || !isDirectory(directory)) {
      Failure failure = systemFailure(directory, "mkdir", error);
      struct stat link {};
      if (::lstat(directory.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        failure.message += " (a symbolic link to nothing; remove it)";
      return failure;
    }
  }
  return flushDirectory(parent);
}

}  // namespace cli
