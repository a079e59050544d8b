// The diagnostic log: every message goes to syslog and, as the one line
// "mirrow-mcp[PID]: message", to standard error. Callable from any thread:
// each line is handed to stderr in a single write, so lines never interleave.
// A log line never holds the server up: when stderr is a pipe that nobody
// reads, a full pipe drops that line's copy there (syslog keeps it), and the
// next line that gets through is preceded by one saying how many were. Control
// characters in a message are written escaped, so no text can forge a line
// or drive a terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/system_log.h"

namespace app {

void log(std::string_view message);

// While one lives, the stderr copies of the lines its thread logs are held
// and go out together, in one write, when it ends (more than a pipe takes
// whole in one write go in more); syslog still gets each line at once. A
// line of another thread first sends out what is held. One answer's lines
// cost one write. One thread at a time holds its lines (the request loop).
class HeldLogLines {
 public:
  HeldLogLines();
  ~HeldLogLines();
  HeldLogLines(const HeldLogLines&) = delete;
  HeldLogLines& operator=(const HeldLogLines&) = delete;
};

// `message` with every control character (C0, DEL and C1) written visibly:
// \n, \r and \t, \xHH for the other C0 characters and DEL, \u0080 to \u009f
// for C1. Everything else is kept as it is.
std::string escapeControlCharacters(std::string_view message);

// The standard-error line for `message`, LF included, at most
// platform::kWholeLineWriteBytes bytes (a longer message is cut at a character boundary, marked "…"), so
// that one write to a pipe is all or nothing.
std::string diagnosticLine(platform::ProcessId pid, std::string_view message);

}  // namespace app
