// The user's switches, set from the notes app: marker files in the shared
// directory that turn the server off ("mcp-disabled.flag") or pause it
// ("mcp-paused.flag"). Only their existence counts, asked afresh on every call.
#pragma once

#include <string_view>

#include "platform/services.h"

namespace inbox {

// The marker files' names inside the shared directory.
inline constexpr std::string_view kDisabledFlagFileName = "mcp-disabled.flag";
inline constexpr std::string_view kPausedFlagFileName = "mcp-paused.flag";

class ControlFlags {
 public:
  explicit ControlFlags(platform::ContainerLookup locateContainer);

  // False when there is no shared directory.
  bool isDisabled() const;
  bool isPaused() const;
  // Whether the notes app's settings screen flips them (its own container,
  // platform::notesAppMakes), not mirrow-inbox.
  bool setInNotesApp() const;

 private:
  bool markerExists(std::string_view fileName) const;

  platform::ContainerLookup locateContainer_;
};

}  // namespace inbox
