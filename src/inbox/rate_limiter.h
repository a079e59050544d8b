// The write rate limiter: at most 100 tool calls admitted in any 60 seconds of
// wall-clock time. A call is counted when it is admitted, whatever becomes of it
// later; refused calls are not counted.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace inbox {

class WriteRateLimiter {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  static constexpr size_t kLimit = 100;
  static constexpr std::chrono::seconds kWindow{60};

  explicit WriteRateLimiter(Clock now = std::chrono::system_clock::now);

  // True when fewer than kLimit calls were admitted in the window ending now;
  // the call is then counted. A call admitted exactly kWindow ago no longer
  // counts.
  bool allowWrite();

 private:
  Clock now_;
  // Admission times, oldest admission first. Not necessarily sorted by time:
  // the wall clock can be set back. Never more than kLimit entries.
  std::vector<std::chrono::system_clock::time_point> admitted_;
};

}  // namespace inbox
