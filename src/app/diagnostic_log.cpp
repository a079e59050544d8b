#include "app/diagnostic_log.h"

#include <syslog.h>
#include <unistd.h>

#include "app/syslog_probe.h"
#include "platform/fd_io.h"

namespace app {

std::string diagnosticLine(pid_t pid, std::string_view message) {
  constexpr std::string_view kName = "mirrow-mcp[", kAfterPid = "]: ";
  const std::string pidText = std::to_string(pid);
  std::string line;
  line.reserve(kName.size() + pidText.size() + kAfterPid.size() + message.size() + 1);
  line.append(kName).append(pidText).append(kAfterPid).append(message).push_back('\n');
  return line;
}

void log(std::string_view message) {
  // No LOG_CONS or LOG_PERROR: stderr gets exactly our own line below. A
  // function-local static opens the log once, safely under concurrent use.
  static const bool opened = (::openlog("mirrow-mcp", 0, LOG_USER), true);
  (void)opened;
  static SyslogProbe syslogSocket(_PATH_LOG);
  // The server never forks, so its pid is asked once rather than per line.
  static const pid_t pid = ::getpid();
  if (syslogSocket.reachable()) ::syslog(LOG_INFO, "%s", std::string(message).c_str());
  platform::writeAll(STDERR_FILENO, diagnosticLine(pid, message));
}

}  // namespace app
