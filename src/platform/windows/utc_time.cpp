#include "platform/utc_time.h"

#include <cstdio>

namespace platform {

std::optional<std::tm> utcCalendarTime(std::time_t time) {
  // The C runtime's thread-safe form; time_t is 64 bits on x86_64 Windows.
  std::tm utc{};
  const __time64_t whole = time;
  if (::_gmtime64_s(&utc, &whole) != 0) return std::nullopt;
  return utc;
}

std::optional<std::tm> localCalendarTime(std::time_t time) {
  std::tm local{};
  const __time64_t whole = time;
  if (::_localtime64_s(&local, &whole) != 0) return std::nullopt;
  return local;
}

std::optional<std::time_t> timeOfUtcStamp(const std::string& ts) {
  // No strptime here: the form is fixed, every field two digits but the year.
  std::tm utc{};
  char zone = 0;
  int used = 0;
  if (ts.size() != 20 || std::sscanf(ts.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &utc.tm_year, &utc.tm_mon,
                                     &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &zone, &used) != 7 ||
      zone != 'Z' || used != 20)
    return std::nullopt;
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  const __time64_t time = ::_mkgmtime64(&utc);
  if (time == -1) return std::nullopt;
  return static_cast<std::time_t>(time);
}

}  // namespace platform
