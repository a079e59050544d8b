// The user's switches, set from the notes app: marker files in the shared
// directory that turn the server off ("mcp-disabled.flag") or pause it
// ("mcp-paused.flag"). Only their existence counts, asked afresh on every call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace inbox {

// The marker files' names inside the shared directory.
inline constexpr std::string_view kDisabledFlagFileName = "mcp-disabled.flag";
inline constexpr std::string_view kPausedFlagFileName = "mcp-paused.flag";

class ControlFlags {
 public:
  // Finds the directory shared with the notes app, or nothing when there is none.
  using ContainerLookup = std::function<std::optional<std::string>()>;

  explicit ControlFlags(ContainerLookup locateContainer);

  // False when there is no shared directory.
  bool isDisabled() const;
  bool isPaused() const;

 private:
  bool markerExists(std::string_view fileName) const;

  ContainerLookup locateContainer_;
};

}  // namespace inbox
