#include "platform/service_manager.h"

namespace platform {

// The follower would run as a launchd agent on macOS; until one can be
// tested, `autodrain on` prints the command to run instead.
bool userServiceManagerRuns() { return false; }

const std::string_view kNoUserServiceManager = "macOS runs no systemd user manager";
const std::string_view kKeptRunningThrough = "through a follower you start yourself (it prints the command)";

}  // namespace platform
