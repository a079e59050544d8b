// SyslogProbe: whether the syslog socket exists, so that the diagnostic log
// calls syslog(3) only when it can deliver. Without the socket every syslog()
// call makes, fails to connect and closes a socket of its own, which costs
// more than the rest of a request.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace platform {

class SyslogProbe {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // How long an absent socket is believed absent before it is looked for again.
  static constexpr std::chrono::seconds kRecheckInterval{1};

  explicit SyslogProbe(std::string socketPath, Clock now = std::chrono::steady_clock::now);

  // True once the socket has been seen: from then on syslog(3) keeps its own
  // connection and reconnects by itself. Until then the path is looked at
  // again when kRecheckInterval has passed since the last look. Callable from
  // any thread.
  bool reachable();

 private:
  const std::string socketPath_;
  const Clock now_;
  std::atomic<bool> seen_{false};
  std::atomic<std::chrono::steady_clock::rep> nextLook_;
};

}  // namespace platform
