#include "cli/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/eintr.h"
#include "platform/unique_fd.h"

namespace cli {

std::variant<std::string, Failure> readWhole(int fd, const std::string& path, size_t limit) {
  std::string bytes;
  size_t done = 0;
  while (done < limit) {
    if (done == bytes.size()) bytes.resize(std::min(limit, bytes.size() + 65536));
    const ssize_t got = platform::retryOnInterrupt(
        [&] { return ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done)); });
    if (got < 0) return systemFailure(path, "read", errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

std::optional<Failure> flushDirectory(const std::string& directory) {
  // A directory is opened read-only to be flushed; O_DIRECTORY makes sure it is one.
  platform::UniqueFd fd(platform::openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return systemFailure(directory, "open", errno);
  if (::fsync(fd.get()) != 0) return systemFailure(directory, "fsync", errno);
  return std::nullopt;
}

std::string parentDirectory(const std::string& path) {
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return ".";
  parent.resize(slash == 0 ? 1 : slash);
  return parent;
}

std::optional<Failure> makeDirectories(const std::string& directory, mode_t mode) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return std::nullopt;
    return systemFailure(directory, "", ENOTDIR);
  }
  if (errno != ENOENT) return systemFailure(directory, "stat", errno);
  const std::string parent = parentDirectory(directory);
  if (parent != directory) {
    if (auto failure = makeDirectories(parent, mode)) return failure;
  }
  if (::mkdir(directory.c_str(), mode) != 0 && errno != EEXIST) return systemFailure(directory, "mkdir", errno);
  return flushDirectory(parent);
}

}  // namespace cli
