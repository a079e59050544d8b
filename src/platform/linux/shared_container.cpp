#include "platform/shared_container.h"

namespace platform {

// Under the home directory, the XDG layout's data folder.
std::optional<std::string> sharedContainerFrom(const char* xdgDataHome, const char* home, std::string_view group) {
  return sharedContainerFrom(xdgDataHome, home, group, kLinuxDataUnderHome);
}

const std::string_view kDefaultDataHome = "~/.local/share";

// No notes app runs here.
bool notesAppMakes(std::string_view) { return false; }

}  // namespace platform
