// SystemError: why a system call failed, as one value: the system's own
// code and the words both programs print after the step that failed
// ("open: Permission denied"). Layers above the platform ask it what they
// need to know (nothing at the path, a symbolic link refused, a lock held
// elsewhere) instead of naming the system's constants.
#pragma once

#include <cerrno>
#include <string>

namespace platform {

class SystemError {
 public:
  // The errno value (on Windows, one the Windows error was turned into, or
  // a number above every errno value that carries the Windows error itself,
  // which is then printed in the system's own words, never as a made-up
  // "Input/output error").
  explicit constexpr SystemError(int code) : code_(code) {}

  int code() const { return code_; }
  // strerror's text for the errno value; on Windows, for a Windows error
  // that no errno value fits, the system's message for it (without its
  // closing period).
  std::string text() const;

  // Nothing stands at the path (or at a folder on the way to it).
  bool nothingThere() const { return code_ == ENOENT; }
  // A symbolic link stands where none is followed.
  bool symbolicLink() const { return code_ == ELOOP; }
  // Something, a symbolic link to nothing too, stands where a new entry was to go.
  bool alreadyThere() const { return code_ == EEXIST; }
  // A directory stands where a file was meant.
  bool directory() const { return code_ == EISDIR; }
  // Another process held the lock for the whole of a bounded wait.
  bool lockHeldElsewhere() const { return code_ == EWOULDBLOCK; }

  // What a folder that is none gives ("Not a directory").
  static constexpr SystemError notADirectory() { return SystemError(ENOTDIR); }

  friend bool operator==(const SystemError&, const SystemError&) = default;

 private:
  int code_;
};

}  // namespace platform
