/*
 * Classifies streams as terminals or not, and turns writes to closed pipes into EPIPE errors.
 */
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/descriptor.h"

namespace platform {

TerminalKind terminalKind(FileRef stream) {
  const char* term = std::getenv("TERM");
  // An unset TERM does not rule a terminal out; "dumb" does.
  const bool terminal = ::isatty(descriptorOf(stream)) == 1 && !(term && std::strcmp(term, "dumb") == 0);
  return {terminal, terminal};
}

void writeErrorsForClosedReaders() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
