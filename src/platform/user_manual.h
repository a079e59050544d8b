// Where a help text sends the user for the rest: the manual pages on Linux
// (the package and the tarball install them), README.md on Windows, which has
// no `man` (the zip and the bundle carry the README beside the programs).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// The manuals of `programs` as a help text's last line names them:
// "mirrow-mcp(1) and mirrow-inbox(1)"; on Windows "README.md".
std::string manualsOf(std::initializer_list<std::string_view> programs);

}  // namespace platform
