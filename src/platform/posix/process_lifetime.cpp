/*
 * Ends the process with status 0 after logging one line with the reason, and prepares signal
 * handling: the set of signals that ask for a stop, and the ignoring of two that would kill the
 * process during a write.
 */
#include "platform/posix/process_endings.h"

#include <string>

#include "platform/exit_guard.h"
#include "platform/process_lifetime.h"

namespace platform {

namespace {

std::string signalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
  }
  return "signal " + std::to_string(signal);
}

}  // namespace

sigset_t terminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

void parentGoneAtStartup(pid_t ppid, const Log& log) {
  log("parent already gone at startup (ppid=" + std::to_string(ppid) + "); exiting");
  exitProcess(0);
}

void parentExited(pid_t ppid, const Log& log) {
  log("parent pid " + std::to_string(ppid) + " exited; shutting down");
  exitProcess(0);
}

void stopRequested(int signal, const Log& log) {
  log("received " + signalName(signal) + "; shutting down");
  exitProcess(0);
}

// With these ignored, a write to a pipe without readers fails with EPIPE, and one past the file
// size limit with EFBIG.
void ignoreSignalsThatCutWrites() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
