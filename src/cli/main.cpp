#include "cli/command_line.h"
#include "platform/console.h"
#include "platform/program_arguments.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  // Before anything is opened: the inbox must never get number 1 or 2.
  if (!platform::openClosedStandardDescriptors()) return cli::kExitFailure;
  // A reader that went away stops the output, not the drain.
  platform::writeErrorsForClosedReaders();
  // UTF-8 from here on, whatever the system gave.
  return cli::runCommandLine(platform::programArguments(argc, argv));
}
