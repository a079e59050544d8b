// A file's kind from the type bits of its stat(2) mode, for the Linux and
// macOS sources alone.
#pragma once

#include <sys/stat.h>

#include "platform/file_kind.h"

namespace platform {

inline FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegularFile;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  return FileKind::kUnknown;
}

}  // namespace platform
