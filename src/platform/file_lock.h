// FileLock: a flock(2) held on an open file for as long as the object
// lives. Shared for readers, exclusive for writers and for whoever empties
// the file; the notes app, the server and mirrow-inbox all take the same kind
// of lock on inbox-pending.jsonl. The wait for it is unbounded or bounded.
// Also what a whole directory's lock is taken on.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/result.h"
#include "platform/system_error.h"

namespace platform {

// What a whole directory's lock is taken on: on Linux the directory itself,
// on macOS and Windows the file `lockFileName` inside it (made when missing).
Result<File, SystemError> openDirectoryLock(const std::string& directory, std::string_view lockFileName);

// How long to wait for a lock another process holds; nothing: for as long
// as it takes.
using LockWait = std::optional<std::chrono::milliseconds>;

// What is left of a bounded wait that ends at `deadline`; none left makes
// the lock a single try.
inline LockWait remainingUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds::zero());
}

class FileLock {
 public:
  enum class Kind { kShared, kExclusive };

  // Waits until the lock on `file` is held, or until `wait` has passed (then
  // heldElsewhere()); a flock call that a signal interrupts, waiting
  // or not, is made again.
  FileLock(FileRef file, Kind kind, LockWait wait = std::nullopt);
  ~FileLock() { release(); }
  FileLock(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock& operator=(FileLock&&) = delete;

  // Nothing once the lock was taken, else the error of the failed flock call.
  const std::optional<SystemError>& error() const { return error_; }
  // Whether another process held the lock for the whole wait.
  bool heldElsewhere() const { return error_ && error_->lockHeldElsewhere(); }

  // Lets go before the scope ends (before a close, say). Idempotent.
  void release();

 private:
  FileRef file_;
  std::optional<SystemError> error_;
  bool held_ = false;
};

}  // namespace platform
