#include "platform/console.h"

#include "platform/windows/support.h"

namespace platform {

TerminalKind terminalKind(FileRef stream) {
  // Only a console has a console mode: a file or a pipe never gets columns
  // or colour.
  const HANDLE handle = handleOf(stream);
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) return {};
  // Windows 10 and later interpret the escapes once asked to; an older
  // console refuses and shows plain text.
  const bool colours = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
                       ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return {true, colours};
}

// Windows has no SIGPIPE: a write to a pipe whose reader went away already
// fails (ERROR_NO_DATA, EPIPE).
void writeErrorsForClosedReaders() {}

}  // namespace platform
