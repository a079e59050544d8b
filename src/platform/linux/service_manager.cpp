/*
 * Tells whether a systemd user manager can be used here, and holds the words for messages about
 * it.
 */
#include "platform/service_manager.h"

#include <sys/stat.h>

#include <string>

namespace platform {

namespace {

// Where systemd runs: the check sd_booted(3) makes.
bool systemdRuns() {
  struct stat status {};
  return ::stat("/run/systemd/system", &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string noUserServiceManagerToRun(std::string_view service) {
  return "no systemd user manager runs here to start " + std::string(service);
}

const std::string_view kKeptRunningThrough = "through the systemd user unit";

// The cheap stat comes first: where it finds no systemd directory, && skips the serviceManager
// call.
bool userServiceManagerRuns() { return systemdRuns() && serviceManager({"show-environment"}, /*quiet=*/true); }

}  // namespace platform
