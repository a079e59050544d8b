// Where the server's diagnostic lines go besides its own formatting: the
// system log (syslog on Linux; none on Windows, where stderr is all) and
// standard error, written so that a line never holds the server up.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Where the diagnostic lines go, in a help text's words: "stderr and
// syslog", on Windows "stderr".
extern const std::string_view kDiagnosticsGoTo;

// This process's id, for the log lines.
using ProcessId = long;
ProcessId currentProcessId();

// The longest line that one write hands to a pipe whole or not at all, and
// that a pipe reporting room takes without waiting: each system's PIPE_BUF,
// 4,096 bytes on Linux, 512 on macOS (Windows: the same as Linux). Longer
// lines are cut to it.
extern const std::size_t kWholeLineWriteBytes;

// Hands one message, control characters already escaped, to the system log
// when one is reachable; nothing otherwise.
void sendToSystemLog(std::string_view message);

// Writes `line` (at most kWholeLineWriteBytes) to standard error; whether all
// of it went. Only a file or a terminal is waited for: a pipe or a socket
// gets one call that never waits, so a full pipe nobody reads fails it at
// once. Callers take turns (one write at a time, of one or more whole lines).
bool writeToStderrWithoutWaiting(std::string_view line);

}  // namespace platform
