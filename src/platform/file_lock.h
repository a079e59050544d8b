// FileLock: a flock(2) held on an open descriptor for as long as the object
// lives. Shared for readers, exclusive for writers and for whoever empties
// the file; the notes app, the server and mirrow-inbox all take the same kind
// of lock on inbox-pending.jsonl.
#pragma once

namespace platform {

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
