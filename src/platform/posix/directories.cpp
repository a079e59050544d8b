#include "platform/directories.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/directory_flush.h"
#include "platform/posix/file_kind.h"

namespace platform {

namespace {

// The failure for `path`, where stat(2) found no directory: says what stands
// there, the link itself when it is one.
MakeDirectoriesFailure notADirectory(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return {path, "stat", SystemError(errno)};
  if (!S_ISLNK(link.st_mode)) return {.path = path, .found = Obstacle{kindOf(link.st_mode)}};
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0)
    return {.path = path, .found = Obstacle{kindOf(target.st_mode), true}};
  if (errno == ENOENT) return {.path = path, .found = Obstacle{std::nullopt, true}};
  return {path, "stat", SystemError(errno)};
}

// Gives the directory this process has just made the owner's read, write
// and search bits that the umask took off (a umask of 0277 leaves 0700 as
// 0500): whatever is made goes on inside it. The group's and
// others' bits stay as the umask left them.
Result<void, MakeDirectoriesFailure> makeUsableByOwner(const std::string& path) {
  struct stat made {};
  if (::stat(path.c_str(), &made) != 0) return MakeDirectoriesFailure{path, "stat", SystemError(errno)};
  if ((made.st_mode & S_IRWXU) == S_IRWXU) return {};
  if (::chmod(path.c_str(), (made.st_mode & 07777) | S_IRWXU) != 0)
    return MakeDirectoriesFailure{path, "chmod", SystemError(errno)};
  return {};
}

}  // namespace

bool entryExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

std::string parentDirectory(const std::string& path) {
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return ".";
  parent.resize(slash == 0 ? 1 : slash);
  return parent;
}

std::optional<MakeDirectoriesFailure> obstacleToMaking(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return std::nullopt;
    return notADirectory(path);
  }
  if (errno != ENOENT && errno != ENOTDIR) return MakeDirectoriesFailure{path, "stat", SystemError(errno)};
  // A link to nothing is there, though stat finds nothing.
  if (::lstat(path.c_str(), &status) == 0) return notADirectory(path);
  const std::string parent = parentDirectory(path);
  if (parent == path) return std::nullopt;
  return obstacleToMaking(parent);
}

Result<void, MakeDirectoriesFailure> makeDirectories(const std::string& path, unsigned permissions) {
  // stat follows a symbolic link: one to a directory is that directory.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return {};
    return notADirectory(path);
  }
  // ENOTDIR: something on the way is no directory; the parent's turn says what.
  if (errno != ENOENT && errno != ENOTDIR) return MakeDirectoriesFailure{path, "stat", SystemError(errno)};
  const std::string parent = parentDirectory(path);
  if (parent != path) {
    if (auto made = makeDirectories(parent, permissions); !made) return made;
  }
  // The new entry must be flushed into the parent. A parent that cannot be
  // opened for that (its owner may write and search it but not read it)
  // fails before anything is made, so every save meets the same failure:
  // never one save that made the directory and failed, then the next that
  // finds it there and goes on.
  if (auto parentForFlush = openDirectoryForFlush(parent); !parentForFlush)
    return MakeDirectoriesFailure{parent, "open", parentForFlush.error()};
  // mkdir never follows a symbolic link in the last component: a link to
  // nothing there gives EEXIST, as does a directory another process made
  // since the stat above (which is no failure, and whose mode is left alone).
  if (::mkdir(path.c_str(), static_cast<mode_t>(permissions)) != 0) {
    const int error = errno;
    if (error != EEXIST) return MakeDirectoriesFailure{path, "mkdir", SystemError(error)};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return notADirectory(path);
  } else if (auto usable = makeUsableByOwner(path); !usable) {
    return usable;
  }
  // The new entry is durable only once its parent is flushed; whoever made
  // it, nothing is written into it before that.
  if (auto flushed = flushDirectory(parent); !flushed)
    return MakeDirectoriesFailure{parent, flushed.error().call, flushed.error().error};
  return {};
}

}  // namespace platform
