// The SharedContainer: the directory shared with the Mirrow notes app,
// $XDG_DATA_HOME/<group>, else $HOME/.local/share/<group>, else none. The
// server never creates it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The shared directory from the two environment values (either may be null):
// $XDG_DATA_HOME/<group> when set, non-empty and absolute; else
// $HOME/.local/share/<group> under the same conditions; else nothing.
std::optional<std::string> sharedContainerFrom(const char* xdgDataHome, const char* home,
                                               std::string_view group);

// `name` inside `directory`: the one way paths are joined.
std::string joinPath(std::string_view directory, std::string_view name);

// The same from the process environment and the MIRROW_APP_GROUP build
// setting, looked up afresh on every call.
std::optional<std::string> sharedContainer();

}  // namespace platform
