// Calendar time in UTC, for the rows' time stamps, and in the user's time
// zone, for showing them: the C library's thread-safe conversions, which
// each system names differently.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace platform {

// `time` broken down in UTC; nothing when it cannot be represented.
std::optional<std::tm> utcCalendarTime(std::time_t time);

// `time` broken down in the local time zone; nothing when it cannot be.
std::optional<std::tm> localCalendarTime(std::time_t time);

// The time of a row's ts, "YYYY-MM-DDTHH:MM:SSZ"; nothing when `ts` is not
// of that form.
std::optional<std::time_t> timeOfUtcStamp(const std::string& ts);

}  // namespace platform
