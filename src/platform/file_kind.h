// FileKind: what stands at a path or behind an open file, in the platform's
// own words rather than the system's type bits, and the words both programs
// print for it ("/x is a FIFO, not a directory").
#pragma once

#include <string_view>

namespace platform {

enum class FileKind {
  kRegularFile,
  kDirectory,
  kFifo,
  kSocket,
  kCharacterDevice,
  kBlockDevice,
  // A name the system keeps for a device whatever folder it is in (Windows'
  // NUL, CON, COM1...), or a Windows handle on no file on disk.
  kDevice,
  kUnknown,
};

// "a regular file", "a FIFO", "a device"...
std::string_view describe(FileKind kind);

}  // namespace platform
