/*
 * Turns what stands at the path after locking into the open's next step.
 */
#include "platform/locked_file.h"

namespace platform {

std::optional<LockedFile> LockedFile::settle(LockedFile& file, AtPath atPath, const Options& options) {
  switch (atPath) {
    case AtPath::kHeldFile: return std::move(file);
    case AtPath::kNothing:
      if (!options.create) return LockedFile();  // removed meanwhile: nothing pending
      break;
    case AtPath::kOtherFile: break;
  }
  // kOtherFile, or kNothing with `create`: `file` is left unmoved.
  return std::nullopt;
}

}  // namespace platform
