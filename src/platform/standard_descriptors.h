// Descriptors 0, 1 and 2 as every program here needs them: open. A caller
// that closed one (`2>&-`, some cron and daemon wrappers) would otherwise
// hand its number to the next file opened, and a message meant for standard
// error would be written into that file: the inbox, say.
#pragma once

#include "platform/file.h"

namespace platform {

// The standard streams, borrowed: never closed by those who write to them.
FileRef standardInput();
FileRef standardOutput();
FileRef standardError();

// Opens /dev/null on each of 0, 1 and 2 that is closed. Call it first, before
// anything else is opened. False when one could not be opened (the program
// should end without opening anything).
bool openClosedStandardDescriptors();

}  // namespace platform
