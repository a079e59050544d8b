#include "platform/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"
#include "platform/posix/file_kind.h"

namespace platform {

namespace {

Result<File, SystemError> opened(int fd) {
  if (fd < 0) return Error{errno};
  return adoptDescriptor(fd);
}

Result<void, SystemError> done(int result) {
  if (result != 0) return Error{errno};
  return {};
}

}  // namespace

const FileNameRules kSystemFileNameRules = kPosixFileNameRules;

bool namesReservedDevice(const std::string&) { return false; }

Result<File, SystemError> openToRead(const std::string& path, Links links) {
  // Never blocking on a FIFO put at the path, not inherited, never a
  // controlling terminal.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == Links::kRefuse ? O_NOFOLLOW : 0);
  return opened(openRetrying(path, flags));
}

Result<File, SystemError> openToReplace(const std::string& path, unsigned permissions) {
  // Truncated if a crash left it; never through a symbolic link.
  return opened(openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                             static_cast<mode_t>(permissions)));
}

Result<AppendTarget, SystemError> openToAppend(const std::string& path, unsigned permissions) {
  // Read and write (to look at its end), always at the end, created when
  // missing; never through a symbolic link (/dev/stdout is one), never
  // blocking on a FIFO, not inherited, never a controlling terminal.
  AppendTarget target;
  const int flags = O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  target.file = adoptDescriptor(openRetrying(path, flags, static_cast<mode_t>(permissions)));
  if (!target.file) return Error{errno};
  struct stat status {};
  if (::fstat(descriptorOf(target.file), &status) != 0) return Error{errno};
  target.identity = identityOf(status);
  target.kind = kindOf(status.st_mode);
  target.size = status.st_size;
  return target;
}

Result<File, SystemError> openLockFile(const std::string& path) {
  // Made when missing, private; never through a symbolic link, never blocking
  // on a FIFO.
  return opened(openRetrying(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
}

Result<void, SystemError> makeMarkerFile(const std::string& path) {
  // Made anew, never through a symbolic link; only its existence counts.
  auto made = opened(openRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!made) return Error{made.error()};
  return {};
}

Result<void, SystemError> renameReplacing(const std::string& from, const std::string& to) {
  return done(::rename(from.c_str(), to.c_str()));
}

Result<void, SystemError> removeFile(const std::string& path) { return done(::unlink(path.c_str())); }

Result<void, SystemError> removeDirectory(const std::string& path) { return done(::rmdir(path.c_str())); }

Result<PathStatus, SystemError> statusAt(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Error{errno};
  PathStatus found;
  found.kind = kindOf(status.st_mode);
  found.size = status.st_size;
  found.writableByOthers = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // The effective user, as the server checks the inbox file's owner. (By
  // user id: a static program has no user database to name it from.)
  if (status.st_uid != ::geteuid()) found.otherOwner = "uid " + std::to_string(status.st_uid);
  return found;
}

}  // namespace platform
