#include "app/diagnostic_log.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>

#include "platform/fd_io.h"

namespace app {

namespace {

// Whether syslog(3) can deliver anything. Without a socket at _PATH_LOG,
// every syslog() call makes, fails to connect and closes a socket of its own,
// which costs more than the rest of a request; one stat answers the same
// question. Once the socket has been seen, syslog() is always called: it
// keeps its connection and reconnects on its own.
bool syslogReachable() {
  static std::atomic<bool> seen{false};
  if (seen.load(std::memory_order_relaxed)) return true;
  struct stat status;
  if (::stat(_PATH_LOG, &status) != 0) return false;
  seen.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace

std::string diagnosticLine(pid_t pid, std::string_view message) {
  std::string line = "mirrow-mcp[" + std::to_string(pid) + "]: ";
  line += message;
  line.push_back('\n');
  return line;
}

void log(std::string_view message) {
  // No LOG_CONS or LOG_PERROR: stderr gets exactly our own line below. A
  // function-local static opens the log once, safely under concurrent use.
  static const bool opened = (::openlog("mirrow-mcp", 0, LOG_USER), true);
  (void)opened;
  // The server never forks, so its pid is asked once rather than per line.
  static const pid_t pid = ::getpid();
  if (syslogReachable()) ::syslog(LOG_INFO, "%s", std::string(message).c_str());
  platform::writeAll(STDERR_FILENO, diagnosticLine(pid, message));
}

}  // namespace app
