#include "inbox/rate_limiter.h"

#include <utility>

namespace inbox {

WriteRateLimiter::WriteRateLimiter(platform::WallClock now) : now_(std::move(now)) {
  admitted_.reserve(kMaxWritesPerWindow);
}

bool WriteRateLimiter::allowWrite() {
  const auto now = now_();
  const auto cutoff = now - kWriteWindow;
  // Every entry is looked at, not only the oldest: after the clock was set back
  // a later admission can carry an earlier time.
  std::erase_if(admitted_, [cutoff](auto admittedAt) { return admittedAt <= cutoff; });
  if (admitted_.size() >= kMaxWritesPerWindow) return false;
  admitted_.push_back(now);
  return true;
}

}  // namespace inbox
