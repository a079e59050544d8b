// File: an open file, directory, pipe or terminal, owned and closed exactly
// once (by close() or by the destructor); FileRef: one borrowed, never
// closed. What they hold is the system's own handle (a descriptor on Linux
// and macOS, a HANDLE on Windows), which only the platform's system folders
// see: through platform/posix/descriptor.h and platform/windows/support.h.
#pragma once

#include <cstdint>
#include <utility>

namespace platform {

// The one door to the handle inside, opened in each system's folder.
struct NativeFile;

class FileRef {
 public:
  FileRef() = default;
  explicit operator bool() const { return native_ != kNone; }

 private:
  friend struct NativeFile;
  friend class File;
  // What a failed open gives on every system: descriptor -1, and Windows'
  // INVALID_HANDLE_VALUE.
  static constexpr std::intptr_t kNone = -1;
  explicit FileRef(std::intptr_t native) : native_(native) {}
  std::intptr_t native_ = kNone;
};

class File {
 public:
  File() = default;
  ~File() { close(); }
  File(File&& other) noexcept : native_(std::exchange(other.native_, FileRef::kNone)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      native_ = std::exchange(other.native_, FileRef::kNone);
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  explicit operator bool() const { return native_ != FileRef::kNone; }
  // What the I/O calls take; valid while this File stays open.
  operator FileRef() const { return FileRef(native_); }

  // Closes it now, if open. The result is not looked at (a close is never
  // retried), and the error of the call before it is kept, so that a failure
  // can be reported after it.
  void close();

 private:
  friend struct NativeFile;
  explicit File(std::intptr_t native) : native_(native) {}
  std::intptr_t native_ = FileRef::kNone;
};

}  // namespace platform
