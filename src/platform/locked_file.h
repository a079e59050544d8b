// LockedFile: a file opened and flock-ed in the one order that holds while
// other processes rename, remove or replace it: open (never through a
// symbolic link, never blocking on a FIFO), lock, fstat, check that the
// open file still is the file at the path, and start over when it does
// not. The server's append and every mirrow-inbox look at the inbox use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/result.h"
#include "platform/system_error.h"

namespace platform {

// Which file an open file is: its device and inode (on Windows its
// volume and file index). Two equal identities are the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The step at which opening and locking failed, and the failed call's error.
struct LockedOpenFailure {
  enum class Step {
    kOpen,            // open(2)
    kLock,            // flock(2) failed
    kLockTimedOut,    // another process held the lock, or kept replacing the file, longer than the wait
    kFstat,           // fstat(2) of the open file
    kNotRegularFile,  // a directory, FIFO, device... stands at the path
    kNotOwned,        // a file of another user stands at the path
    kLstat,           // the path could not be looked at again
  };
  Step step;
  std::optional<SystemError> error = {};  // none for the steps that are no failed call
};

// What an open file allows.
enum class OpenMode {
  kRead,
  kReadWrite,
  // Reading, and writing where every write lands at the end of the file,
  // wherever another writer left it.
  kReadAppend,
};

class LockedFile {
 public:
  struct Options {
    // Whatever the mode, the open never goes through a symbolic link, never
    // blocks on a FIFO, is not inherited by children, and never makes a
    // terminal the controlling one.
    OpenMode mode = OpenMode::kRead;
    FileLock::Kind lock = FileLock::Kind::kShared;
    // Create it (mode 0600) when missing; else a missing file gives a
    // LockedFile that does not exist().
    bool create = false;
    // The bound holds for the whole open, start-overs included: it is the
    // only bound on how often the open starts over with a file that another
    // process replaced (each start-over needs another replacement).
    LockWait wait = std::nullopt;
    // Refuse a file that is not owned by this process's user.
    bool ownedByMe = false;
  };

  static Result<LockedFile, LockedOpenFailure> open(const std::string& path, const Options& options);

  bool exists() const { return static_cast<bool>(file_); }
  // Whether this open made the file.
  bool created() const { return created_; }
  // The open file, for reads and writes.
  FileRef file() const { return file_; }
  // Which file it is.
  const FileIdentity& identity() const { return identity_; }
  // Its size, taken under the lock.
  std::int64_t size() const { return size_; }

  // What stands at the path once the file is held open and locked: while a
  // process waited for the lock, another may have renamed, removed or
  // replaced the file.
  enum class AtPath { kHeldFile, kNothing, kOtherFile };

  // Lets the lock go (the file stays open) before the object ends.
  void unlock() {
    if (lock_) lock_->release();
  }

 private:
  LockedFile() = default;
  // The open's answer once it has looked at the path: the file held, or
  // none (removed meanwhile, and not to be made); nothing when the open
  // starts over with the file now at the path.
  static std::optional<LockedFile> settle(LockedFile& file, AtPath atPath, const Options& options);

  // The lock goes before the file closes (members end in reverse order).
  File file_;
  std::optional<FileLock> lock_;
  FileIdentity identity_;
  std::int64_t size_ = 0;
  bool created_ = false;
};

}  // namespace platform
