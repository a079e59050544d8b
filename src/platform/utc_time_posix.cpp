/*
 * Breaks a time_t into UTC fields with gmtime_r, whose null result becomes nullopt.
 */
#include "platform/utc_time.h"

namespace platform {

std::optional<std::tm> utcCalendarTime(std::time_t time) {
  std::tm utc{};
  if (::gmtime_r(&time, &utc) == nullptr) return std::nullopt;
  return utc;
}

}  // namespace platform
