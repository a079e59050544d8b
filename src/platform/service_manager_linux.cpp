#include "platform/service_manager.h"

#include <sys/stat.h>

namespace platform {

namespace {

// Where systemd runs: the check sd_booted(3) makes.
bool systemdRuns() {
  struct stat status {};
  return ::stat("/run/systemd/system", &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

const std::string_view kNoUserServiceManager = "no systemd user manager runs here";
const std::string_view kKeptRunningThrough = "through the systemd user unit";

bool userServiceManagerRuns() { return systemdRuns() && serviceManager({"show-environment"}, /*quiet=*/true); }

}  // namespace platform
