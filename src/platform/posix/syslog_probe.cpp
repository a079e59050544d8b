/*
 * Looks for the socket with stat, at most about once per interval, until it is found; from then on
 * a flag answers alone. The two atomics guard no other data, so relaxed order is enough.
 */
#include "platform/posix/syslog_probe.h"

#include <sys/stat.h>

#include <utility>

namespace platform {

SyslogProbe::SyslogProbe(std::string socketPath, Clock now)
    : socketPath_(std::move(socketPath)),
      now_(std::move(now)),
      nextLook_(std::chrono::steady_clock::time_point::min().time_since_epoch().count()) {}

bool SyslogProbe::reachable() {
  if (seen_.load(std::memory_order_relaxed)) return true;
  const auto now = now_().time_since_epoch();
  if (now.count() < nextLook_.load(std::memory_order_relaxed)) return false;
  // Any entry counts, as connect() would be tried on whatever is there.
  struct stat status;
  if (::stat(socketPath_.c_str(), &status) == 0) {
    seen_.store(true, std::memory_order_relaxed);
    return true;
  }
  const auto next = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kRecheckInterval);
  nextLook_.store(next.count(), std::memory_order_relaxed);
  return false;
}

}  // namespace platform
