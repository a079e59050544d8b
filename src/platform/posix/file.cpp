#include "platform/file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"

namespace platform {

void File::close() {
  if (!*this) return;
  // Never retried after EINTR: on Linux the descriptor is gone by then, and
  // another thread may already have been given its number.
  const int saved = errno;
  ::close(descriptorOf(*this));
  errno = saved;
  native_ = FileRef::kNone;
}

}  // namespace platform
