#include "platform/user_manual.h"

namespace platform {

// One README covers both programs.
std::string manualsOf(std::initializer_list<std::string_view>) { return "README.md"; }

}  // namespace platform
