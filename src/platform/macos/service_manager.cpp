#include "platform/service_manager.h"

#include <string>

namespace platform {

// The follower would run as a launchd agent on macOS; until one can be
// tested, `autodrain on` prints the command to run instead.
bool userServiceManagerRuns() { return false; }

std::string noUserServiceManagerToRun(std::string_view) {
  return "mirrow-inbox has no launchd agent yet to keep it running";
}

const std::string_view kKeptRunningThrough = "through a follower you start yourself (it prints the command)";

}  // namespace platform
