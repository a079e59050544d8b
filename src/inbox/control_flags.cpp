#include "inbox/control_flags.h"

#include <utility>

#include "platform/directories.h"
#include "platform/shared_container.h"

namespace inbox {

ControlFlags::ControlFlags(platform::ContainerLookup locateContainer)
    : locateContainer_(std::move(locateContainer)) {}

bool ControlFlags::isDisabled() const { return markerExists(kDisabledFlagFileName); }

bool ControlFlags::isPaused() const { return markerExists(kPausedFlagFileName); }

bool ControlFlags::setInNotesApp() const {
  const std::optional<std::string> container = locateContainer_();
  return container && platform::notesAppMakes(*container);
}

bool ControlFlags::markerExists(std::string_view fileName) const {
  const std::optional<std::string> container = locateContainer_();
  if (!container) return false;
  // Any kind of entry counts, a directory too, and a symbolic link whose
  // target exists; any failure reads as "not set".
  return platform::entryExists(platform::joinPath(*container, fileName));
}

}  // namespace inbox
