#include "platform/system_log.h"

#include <limits.h>

namespace platform {

// PIPE_BUF, 4,096 bytes: a pipe reports room (POLLOUT) with a free page.
const std::size_t kWholeLineWriteBytes = PIPE_BUF;

}  // namespace platform
