#include <signal.h>

#include "cli/command_line.h"

int main(int argc, char** argv) {
  // A reader that went away (`mirrow-inbox list | head`) gives EPIPE, and the
  // output simply stops, instead of killing us in the middle of a drain.
  ::signal(SIGPIPE, SIG_IGN);
  return cli::runCommandLine(argc, argv);
}
