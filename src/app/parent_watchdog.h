// The parent watchdog: the server never outlives the host that started it,
// and a host's termination signal (SIGTERM, SIGINT, SIGHUP) ends it the same
// way: one log line, then the guarded exit with status 0, which lets a row
// being written finish whole first.
#pragma once

namespace app {

// Blocks the termination signals in the calling thread and in every thread
// it starts from now on, and returns a descriptor they can be read from (or
// -1, with the signals left to their default action, when there is none).
// Called before any thread starts.
int takeTerminationSignals();

// Ends the process at once when the parent is already gone; otherwise
// returns with the parent and `signalFd` watched by a thread of their own,
// which ends the process when the parent exits or a signal arrives.
void startParentWatchdog(int signalFd);

}  // namespace app
