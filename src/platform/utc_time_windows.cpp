#include "platform/utc_time.h"

namespace platform {

std::optional<std::tm> utcCalendarTime(std::time_t time) {
  // The C runtime's thread-safe form; time_t is 64 bits on x86_64 Windows.
  std::tm utc{};
  const __time64_t whole = time;
  if (::_gmtime64_s(&utc, &whole) != 0) return std::nullopt;
  return utc;
}

}  // namespace platform
