// How the user flips the server's two switches back, as the paused and
// disabled answers tell it (the assistant reads them to the user). Where the
// notes app runs (macOS, in its group container), its settings screen does
// this, and the answers say so in the words its users know; elsewhere
// mirrow-inbox makes and removes the marker files, so the answers name its
// commands.
#pragma once

#include <string_view>

namespace inbox {

// What lets a paused server save again.
inline constexpr std::string_view kResumeHint = "run mirrow-inbox resume";
// What turns a disabled server back on.
inline constexpr std::string_view kEnableHint = "run mirrow-inbox enable";
// The same in the notes app's settings.
inline constexpr std::string_view kNotesAppResumeHint = "Settings → MCP → Resume";
inline constexpr std::string_view kNotesAppEnableHint = "Settings → MCP → Enable";

}  // namespace inbox
