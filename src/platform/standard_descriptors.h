// Descriptors 0, 1 and 2 as every program here needs them: open. A caller
// that closed one (`2>&-`, some cron and daemon wrappers) would otherwise
// hand its number to the next file opened, and a message meant for standard
// error would be written into that file: the inbox, say.
#pragma once

namespace platform {

// The standard streams' descriptors, the same numbers on every system.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Opens /dev/null on each of 0, 1 and 2 that is closed. Call it first, before
// anything else is opened. False when one could not be opened (the program
// should end without opening anything).
bool openClosedStandardDescriptors();

}  // namespace platform
