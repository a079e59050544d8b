// The write rate limiter: at most kMaxWritesPerWindow tool calls admitted in
// any kWriteWindow of wall-clock time. A call is counted when it is admitted,
// whatever becomes of it later; refused calls are not counted.
#pragma once

#include <chrono>
#include <vector>

#include "inbox/limits.h"
#include "platform/services.h"

namespace inbox {

class WriteRateLimiter {
 public:
  explicit WriteRateLimiter(platform::WallClock now = std::chrono::system_clock::now);

  // True when fewer than kMaxWritesPerWindow calls were admitted in the
  // kWriteWindow ending now; the call is then counted. A call admitted exactly
  // kWriteWindow ago no longer counts.
  bool allowWrite();

 private:
  platform::WallClock now_;
  // Admission times, oldest admission first. Not necessarily sorted by time:
  // the wall clock can be set back. Never more than kMaxWritesPerWindow entries.
  std::vector<std::chrono::system_clock::time_point> admitted_;
};

}  // namespace inbox
