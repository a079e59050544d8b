/*
 * Converts between time_t and calendar fields with the C library's reentrant calls, turning their
 * null results into nullopt.
 */
#include "platform/utc_time.h"

namespace platform {

std::optional<std::tm> utcCalendarTime(std::time_t time) {
  std::tm utc{};
  if (::gmtime_r(&time, &utc) == nullptr) return std::nullopt;
  return utc;
}

std::optional<std::tm> localCalendarTime(std::time_t time) {
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr) return std::nullopt;
  return local;
}

std::optional<std::time_t> timeOfUtcStamp(const std::string& ts) {
  std::tm utc{};
  // strptime ignores whatever follows the format, so the length test is what rejects a full stamp
  // with trailing text.
  if (ts.size() != 20 || ::strptime(ts.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc) == nullptr) return std::nullopt;
  // timegm reads the fields as UTC; mktime would apply the local zone.
  return ::timegm(&utc);
}

}  // namespace platform
