/*
 * Turns the stored errno value into the C library's message.
 */
#include "platform/system_error.h"

#include <cstring>

namespace platform {

std::string SystemError::text() const { return std::strerror(code_); }

}  // namespace platform
