// Running another program (systemctl) and waiting for it: posix_spawnp, its
// standard input on /dev/null, its output shown to the user or dropped.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ChildResult {
  bool started = false;  // false: it could not be run (`error` says why)
  int error = 0;         // errno when it could not be run
  int exitStatus = -1;   // its exit status; -1 when a signal ended it
};

// Runs `command` (the program, found through PATH, and its arguments) and
// waits for it. With `quiet`, its stdout and stderr go to /dev/null;
// otherwise they are ours.
ChildResult runAndWait(const std::vector<std::string>& command, bool quiet);

}  // namespace platform
