// How the server's process ends: never outliving the host that started it,
// and ending the same way on the host's request to stop (SIGTERM, SIGINT,
// SIGHUP; Ctrl-C, Ctrl-Break or a closed console on Windows): one log line,
// then the guarded exit with status 0, which lets a row being written finish
// whole first. Also the signals that would cut a write short, turned into
// errors the store can roll back.
#pragma once

#include "platform/services.h"

namespace platform {

// Takes the termination requests away from their default action, in the
// calling thread and every thread it starts from now on, and returns a
// handle they can be read from (or -1, with the requests left to their
// default action, when there is none). Called before any thread starts.
int takeTerminationRequests();

// A reader that closed stdout gives an error rather than ending us; a file
// size limit gives the store a short write to roll back rather than ending
// us in the middle of a row.
void ignoreSignalsThatCutWrites();

// Ends the process at once when the parent is already gone; otherwise
// returns with the parent and `requests` watched by a thread of their own,
// which ends the process when the parent exits or a request arrives.
void startParentWatchdog(int requests, const Log& log);

}  // namespace platform
