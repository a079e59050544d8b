// What stat(2) says of a file in the platform's words, for the Linux and
// macOS sources alone: its kind, from the type bits of its mode, and its
// identity.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/file_kind.h"
#include "platform/locked_file.h"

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

inline FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace platform
