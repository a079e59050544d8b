#include <signal.h>

#include "cli/command_line.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  // Before anything is opened: the inbox must never get number 1 or 2.
  if (!platform::openClosedStandardDescriptors()) return cli::kExitFailure;
  // A reader that went away (`mirrow-inbox list | head`) gives EPIPE, and the
  // output simply stops, instead of killing us in the middle of a drain.
  ::signal(SIGPIPE, SIG_IGN);
  return cli::runCommandLine(argc, argv);
}
