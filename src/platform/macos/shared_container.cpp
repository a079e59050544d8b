#include "platform/shared_container.h"

namespace platform {

// Under the home directory, the app-group containers.
std::optional<std::string> sharedContainerFrom(const char* xdgDataHome, const char* home, std::string_view group) {
  return sharedContainerFrom(xdgDataHome, home, group, kMacosDataUnderHome);
}

const std::string_view kDefaultDataHome = "~/Library/Group Containers";

}  // namespace platform
