#include "inbox/control_flags.h"

#include <sys/stat.h>

#include <utility>

namespace inbox {

ControlFlags::ControlFlags(platform::ContainerLookup locateContainer)
    : locateContainer_(std::move(locateContainer)) {}

bool ControlFlags::isDisabled() const { return markerExists(kDisabledFlagFileName); }

bool ControlFlags::isPaused() const { return markerExists(kPausedFlagFileName); }

bool ControlFlags::markerExists(std::string_view fileName) const {
  const std::optional<std::string> container = locateContainer_();
  if (!container) return false;
  const std::string path = *container + "/" + std::string(fileName);
  // stat, not lstat: a symbolic link counts only when its target exists. Any
  // kind of entry counts, a directory too; any failure (no entry, no access)
  // reads as "not set".
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace inbox
