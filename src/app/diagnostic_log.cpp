#include "app/diagnostic_log.h"

#include <syslog.h>
#include <unistd.h>

#include "platform/fd_io.h"

namespace app {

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
  ::syslog(LOG_INFO, "%s", std::string(message).c_str());
  platform::writeAll(STDERR_FILENO, diagnosticLine(::getpid(), message));
}

}  // namespace app
