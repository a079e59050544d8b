#include "platform/system_log.h"

namespace platform {

// Apple's PIPE_BUF, given by its value so that the macOS form's unit tests
// on Linux cut as a Mac does: a pipe there reports room (POLLOUT) once 512
// bytes are free, and a longer write could wait for the host to read, or be
// taken in part.
const std::size_t kWholeLineWriteBytes = 512;

}  // namespace platform
