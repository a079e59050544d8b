/*
 * Maps a kind to a phrase with its article; the views are of string literals, so they outlive the
 * call.
 */
#include "platform/file_kind.h"

namespace platform {

std::string_view describe(FileKind kind) {
  switch (kind) {
    case FileKind::kRegularFile: return "a regular file";
    case FileKind::kDirectory: return "a directory";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kSocket: return "a socket";
    case FileKind::kCharacterDevice: return "a character device";
    case FileKind::kBlockDevice: return "a block device";
    case FileKind::kDevice: return "a device";
    case FileKind::kUnknown: break;
  }
  // Reached by kUnknown and by a value outside the enumerators.
  return "a file of an unknown type";
}

}  // namespace platform
