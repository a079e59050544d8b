#include "platform/locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"
#include "platform/posix/file_kind.h"

namespace platform {

namespace {

using Step = LockedOpenFailure::Step;

int accessFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead: return O_RDONLY;
    case OpenMode::kReadWrite: return O_RDWR;
    // O_APPEND: the kernel moves each write to the end as it makes it, so a
    // row lands after whatever another writer (one that ignores the lock)
    // wrote meanwhile.
    case OpenMode::kReadAppend: return O_RDWR | O_APPEND;
  }
  return O_RDONLY;
}

// What stands at a path now, next to the file held open and locked.
Result<LockedFile::AtPath, LockedOpenFailure> whatIsAt(const std::string& path, const struct stat& held) {
  using AtPath = LockedFile::AtPath;
  struct stat atPath {};
  if (::lstat(path.c_str(), &atPath) != 0) {
    if (errno == ENOENT) return AtPath::kNothing;
    return LockedOpenFailure{Step::kLstat, SystemError(errno)};
  }
  return held.st_nlink > 0 && identityOf(atPath) == identityOf(held) ? AtPath::kHeldFile : AtPath::kOtherFile;
}

}  // namespace

Result<LockedFile, LockedOpenFailure> LockedFile::open(const std::string& path, const Options& options) {
  // Never through a symbolic link; not inherited by children; never blocking
  // on a FIFO or device put at the path; never a controlling terminal.
  const int flags = accessFlags(options.mode) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // One deadline for the whole open, however often the file is replaced
  // while we wait: each start-over waits only for what is left of it, and
  // none starts once it has passed.
  const auto deadline = std::chrono::steady_clock::now() + options.wait.value_or(std::chrono::milliseconds::zero());
  for (bool startingOver = false;; startingOver = true) {
    if (startingOver && options.wait && std::chrono::steady_clock::now() >= deadline)
      return LockedOpenFailure{Step::kLockTimedOut};
    LockedFile file;
    file.file_ = adoptDescriptor(openRetrying(path, flags));
    if (!file.file_ && errno == ENOENT) {
      if (!options.create) return file;  // nothing there: no failure
      // Created race-free: O_EXCL tells whether this open made it.
      file.file_ = adoptDescriptor(openRetrying(path, flags | O_CREAT | O_EXCL, 0600));
      if (!file.file_ && errno == EEXIST) continue;  // made by someone else meanwhile: open that
      file.created_ = static_cast<bool>(file.file_);
    }
    // ESTALE: the file was replaced under a network file system's handle;
    // the file at the path now is opened instead.
    if (!file.file_ && errno == ESTALE) continue;
    if (!file.file_) return LockedOpenFailure{Step::kOpen, SystemError(errno)};

    file.lock_.emplace(file.file_, options.lock, options.wait ? remainingUntil(deadline) : std::nullopt);
    if (const std::optional<SystemError>& error = file.lock_->error()) {
      if (*error == SystemError(ESTALE)) continue;
      const bool timedOut = options.wait && file.lock_->heldElsewhere();
      return LockedOpenFailure{timedOut ? Step::kLockTimedOut : Step::kLock, error};
    }
    struct stat status {};
    if (::fstat(descriptorOf(file.file_), &status) != 0) {
      if (errno == ESTALE) continue;
      return LockedOpenFailure{Step::kFstat, SystemError(errno)};
    }
    file.size_ = status.st_size;
    file.identity_ = identityOf(status);
    if (!S_ISREG(status.st_mode)) return LockedOpenFailure{Step::kNotRegularFile};
    // The umask takes bits off the mode a file is made with (0277 would
    // leave 0400, which the next save cannot open to write): the file this
    // open made gets its owner's reading and writing back.
    const bool ownerCannotWrite = (status.st_mode & 0600) != 0600;
    if (file.created_ && ownerCannotWrite && ::fchmod(descriptorOf(file.file_), (status.st_mode & 07777) | 0600) != 0)
      return LockedOpenFailure{Step::kOpen, SystemError(errno)};
    // The effective user never changes while a process runs: asked once.
    static const uid_t me = ::geteuid();
    if (options.ownedByMe && status.st_uid != me) return LockedOpenFailure{Step::kNotOwned};

    // While we waited for the lock, the file may have been renamed, removed
    // or replaced: what counts is the file at the path now. Closing the one
    // held drops its lock; nothing was done with it.
    auto atPath = whatIsAt(path, status);
    if (!atPath && atPath.error().error == SystemError(ESTALE)) continue;
    if (!atPath) return atPath.error();
    if (auto settled = settle(file, *atPath, options)) return std::move(*settled);
  }
}

}  // namespace platform
