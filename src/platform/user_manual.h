// Where a help text sends the user for the rest: the manual pages on Linux
// and macOS (the package and the tarballs carry them), the guides on Windows,
// which has no `man` (the zip and the bundle carry them in docs\).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// The manuals of `programs` as a help text's last line names them:
// "mirrow-mcp(1) and mirrow-inbox(1)"; on Windows "docs\hosts.md and
// docs\mirrow-inbox.md in the zip's or the bundle's folder".
std::string manualsOf(std::initializer_list<std::string_view> programs);

}  // namespace platform
