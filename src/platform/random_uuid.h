// Row ids: a random (version 4) UUID from the system's own random source.
#pragma once

#include <string>

namespace platform {

// A new random UUID in its 36-character text form, upper-case hex digits.
std::string newRandomUuid();

}  // namespace platform
