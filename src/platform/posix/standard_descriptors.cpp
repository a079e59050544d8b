#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"

namespace platform {

FileRef standardInput() { return borrowDescriptor(STDIN_FILENO); }
FileRef standardOutput() { return borrowDescriptor(STDOUT_FILENO); }
FileRef standardError() { return borrowDescriptor(STDERR_FILENO); }

bool openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open(2) takes the lowest free number, which is `fd` itself: the ones
    // below it are open by now. Read and write, for whichever stream it is;
    // left open across exec, as standard descriptors are.
    const int opened = openRetrying("/dev/null", O_RDWR | O_NOCTTY);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

}  // namespace platform
