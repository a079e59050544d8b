#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {

TerminalKind terminalKind(int fd) {
  const char* term = std::getenv("TERM");
  const bool terminal = ::isatty(fd) == 1 && !(term && std::strcmp(term, "dumb") == 0);
  return {terminal, terminal};
}

void writeErrorsForClosedReaders() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
