// What the parent watchdogs of Linux and macOS share: the signals that ask
// the server to stop, and the ways the process ends, each with its log line.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "platform/services.h"

namespace platform {

// SIGTERM, SIGINT and SIGHUP: how hosts stop servers.
sigset_t terminationSignals();

// Ends the process (status 0) for the parent gone before the watch started.
[[noreturn]] void parentGoneAtStartup(pid_t ppid, const Log& log);

// Ends the process (status 0) for the parent's exit.
[[noreturn]] void parentExited(pid_t ppid, const Log& log);

// Ends the process (status 0) for a termination signal received.
[[noreturn]] void stopRequested(int signal, const Log& log);

}  // namespace platform
