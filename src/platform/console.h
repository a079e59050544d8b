// The standard streams as a command-line program shows things on them:
// whether one is a terminal that a person reads (so gets aligned columns),
// whether that terminal takes colour escapes, and a reader that went away
// turned into a write error rather than the end of the program.
#pragma once

#include "platform/file.h"

namespace platform {

struct TerminalKind {
  bool terminal = false;  // a terminal (TERM not "dumb"), not a file or pipe
  bool colours = false;   // and it understands the ANSI colour escapes
};

// What `stream` writes to. On Windows a console takes colour escapes once its
// virtual terminal processing is on, which this turns on where it can.
TerminalKind terminalKind(FileRef stream);

// A reader that went away (`mirrow-inbox list | head`) makes a write fail
// with EPIPE, and the output simply stops, instead of ending the program in
// the middle of a drain.
void writeErrorsForClosedReaders();

}  // namespace platform
