// The diagnostic log: every message goes to syslog and, as the one line
// "mirrow-mcp[PID]: message", to standard error. Callable from any thread:
// each line is handed to stderr in a single write, so lines never interleave.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace app {

void log(std::string_view message);

// The standard-error line for `message`, LF included.
std::string diagnosticLine(pid_t pid, std::string_view message);

}  // namespace app
