#include "platform/locked_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/eintr.h"

namespace platform {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

namespace {

using Step = LockedOpenFailure::Step;

// What stands at a path now, next to the file held open and locked: while a
// process waited for the lock, another may have renamed, removed or replaced
// the file.
enum class AtPath { kHeldFile, kNothing, kOtherFile };

Result<AtPath, LockedOpenFailure> whatIsAt(const std::string& path, const struct stat& held) {
  struct stat atPath {};
  if (::lstat(path.c_str(), &atPath) != 0) {
    if (errno == ENOENT) return AtPath::kNothing;
    return LockedOpenFailure{Step::kLstat, errno};
  }
  return held.st_nlink > 0 && sameFile(atPath, held) ? AtPath::kHeldFile : AtPath::kOtherFile;
}

}  // namespace

Result<LockedFile, LockedOpenFailure> LockedFile::open(const std::string& path, const Options& options) {
  // Never through a symbolic link; not inherited by children; never blocking
  // on a FIFO or device put at the path; never a controlling terminal.
  const int flags = options.access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int lastError = ESTALE;
  // One deadline for the whole open, however often the file is replaced
  // while we wait: each start-over waits only for what is left of it.
  const auto deadline = std::chrono::steady_clock::now() + options.wait.value_or(std::chrono::milliseconds::zero());
  for (int attempt = 0; attempt < kMaxReopenAttempts; ++attempt) {
    LockedFile file;
    file.fd_.reset(openRetrying(path, flags));
    if (!file.fd_ && errno == ENOENT) {
      if (!options.create) return file;  // nothing there: no failure
      // Created race-free: O_EXCL tells whether this open made it.
      file.fd_.reset(openRetrying(path, flags | O_CREAT | O_EXCL, 0600));
      if (!file.fd_ && errno == EEXIST) {  // made by someone else meanwhile: open that
        lastError = EEXIST;
        continue;
      }
      file.created_ = static_cast<bool>(file.fd_);
    }
    if (!file.fd_) return LockedOpenFailure{Step::kOpen, errno};

    file.lock_.emplace(file.fd_.get(), options.lock, options.wait ? remainingUntil(deadline) : std::nullopt);
    if (const int error = file.lock_->error()) {
      const bool timedOut = options.wait && error == EWOULDBLOCK;
      return LockedOpenFailure{timedOut ? Step::kLockTimedOut : Step::kLock, error};
    }
    if (::fstat(file.fd_.get(), &file.status_) != 0) return LockedOpenFailure{Step::kFstat, errno};
    file.size_ = file.status_.st_size;
    if (!S_ISREG(file.status_.st_mode)) return LockedOpenFailure{Step::kNotRegularFile};
    if (options.ownedByMe && file.status_.st_uid != ::geteuid()) return LockedOpenFailure{Step::kNotOwned};

    // While we waited for the lock, the file may have been renamed, removed
    // or replaced: what counts is the file at the path now.
    auto atPath = whatIsAt(path, file.status_);
    if (!atPath) return atPath.error();
    switch (*atPath) {
      case AtPath::kHeldFile: return file;
      case AtPath::kNothing:
        if (!options.create) return LockedFile();  // removed meanwhile: nothing pending
        break;
      case AtPath::kOtherFile: break;
    }
    lastError = ESTALE;  // closing drops the lock; nothing was done with it
  }
  return LockedOpenFailure{Step::kOpen, lastError};
}

}  // namespace platform
