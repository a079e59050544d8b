// The bounded wait for a flock(2), which Linux and macOS serve differently;
// posix/file_lock.cpp has already tried once without waiting.
#pragma once

#include <chrono>

namespace platform {

// Takes the flock `operation` (LOCK_SH or LOCK_EX) on `fd` within `bound`:
// 0 once it is held, EWOULDBLOCK when the time is up, else the errno of the
// failed call.
int waitForLock(int fd, int operation, std::chrono::milliseconds bound);

}  // namespace platform
