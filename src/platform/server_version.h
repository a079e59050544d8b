// The version the server reports about itself: the MIRROW_VERSION build
// setting when it was given (even empty), else the project's version in
// CMakeLists.txt (1.3.0).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string serverVersionFrom(std::optional<std::string_view> setting);

// The version of this build, worked out once.
const std::string& serverVersion();

}  // namespace platform
