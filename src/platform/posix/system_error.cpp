#include "platform/system_error.h"

#include <cstring>

namespace platform {

std::string errorText(int error) { return std::strerror(error); }

}  // namespace platform
