// Calendar time in UTC, for the rows' time stamps: the C library's
// thread-safe conversion, which each system names differently.
#pragma once

#include <ctime>
#include <optional>

namespace platform {

// `time` broken down in UTC; nothing when it cannot be represented.
std::optional<std::tm> utcCalendarTime(std::time_t time);

}  // namespace platform
