// How the user flips the server's two switches back, as the paused and
// disabled answers tell it (the assistant reads them to the user). Where the
// notes app runs, its settings screen does this (Settings → MCP → Resume);
// here mirrow-inbox makes and removes the marker files, so the answers name
// its commands.
#pragma once

#include <string_view>

namespace platform {

// What lets a paused server save again.
inline constexpr std::string_view kResumeHint = "run mirrow-inbox resume";
// What turns a disabled server back on.
inline constexpr std::string_view kEnableHint = "run mirrow-inbox enable";

}  // namespace platform
