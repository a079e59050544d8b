/*
 * Chooses the version text from the build's macros, with the default used only when no setting
 * exists.
 */
#include "platform/server_version.h"

#include "build_settings.h"

namespace platform {

std::string serverVersionFrom(std::optional<std::string_view> setting) {
  return setting ? std::string(*setting) : std::string(MIRROW_DEFAULT_VERSION);
}

const std::string& serverVersion() {
  // Initialised once, on the first call, even with concurrent callers; later calls return the same
  // string.
  static const std::string version = serverVersionFrom(
      MIRROW_HAS_VERSION_SETTING ? std::optional<std::string_view>(MIRROW_VERSION_SETTING)
                                 : std::nullopt);
  return version;
}

}  // namespace platform
