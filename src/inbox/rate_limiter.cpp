#include "inbox/rate_limiter.h"

#include <utility>

namespace inbox {

WriteRateLimiter::WriteRateLimiter(Clock now) : now_(std::move(now)) { admitted_.reserve(kLimit); }

bool WriteRateLimiter::allowWrite() {
  const auto now = now_();
  const auto cutoff = now - kWindow;
  // Every entry is looked at, not only the oldest: after the clock was set back
  // a later admission can carry an earlier time.
  std::erase_if(admitted_, [cutoff](auto admittedAt) { return admittedAt <= cutoff; });
  if (admitted_.size() >= kLimit) return false;
  admitted_.push_back(now);
  return true;
}

}  // namespace inbox
