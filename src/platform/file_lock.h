// FileLock: a flock(2) held on an open descriptor for as long as the object
// lives. Shared for readers, exclusive for writers and for whoever empties
// the file; the notes app, the server and mirrow-inbox all take the same kind
// of lock on inbox-pending.jsonl. Also the look, once the lock is held, at
// whether the file is still the one at its path.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform {

// What stands at a path now, next to a file held open and locked (`held`,
// its fstat): while a process waited for the lock, another may have renamed,
// removed or replaced the file.
enum class AtPath {
  kHeldFile,   // the file held, still linked there
  kNothing,    // no entry at all
  kOtherFile,  // something else: the held file was replaced or unlinked
  kUnknown,    // the path could not be looked at (errno set)
};
AtPath whatIsAt(const std::string& path, const struct stat& held);

// How often an open starts over because the file at its path changed under
// it. Each start-over needs another process to change the file again, so the
// bound is only reached by a process that does nothing else.
inline constexpr int kMaxReopenAttempts = 64;

class FileLock {
 public:
  enum class Kind { kShared, kExclusive };

  // Waits, without a time limit, until the lock on `fd` is held; an
  // interrupted wait is taken up again. error() tells whether it failed.
  FileLock(int fd, Kind kind);
  ~FileLock() { release(); }
  FileLock(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock& operator=(FileLock&&) = delete;

  // 0 while the lock is held, else the errno of the failed flock call.
  int error() const { return error_; }

  // Lets go before the scope ends (before a close, say). Idempotent.
  void release();

 private:
  int fd_;
  int error_ = 0;
  bool held_ = false;
};

}  // namespace platform
