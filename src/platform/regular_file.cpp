#include "platform/regular_file.h"

#include <cerrno>

namespace platform {

Result<void, SystemError> appendAll(FileRef file, std::string_view bytes) {
  while (!bytes.empty()) {
    const Result<std::size_t, SystemError> written = appendSome(file, bytes);
    if (!written) {
      if (written.error() == SystemError(EINTR)) continue;
      return Error{written.error()};
    }
    // No progress and no reason given: the device took nothing.
    if (*written == 0) return Error{EIO};
    bytes.remove_prefix(*written);
  }
  return {};
}

}  // namespace platform
