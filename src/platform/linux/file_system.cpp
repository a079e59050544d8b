#include "platform/file_system.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace platform {

Result<void, SystemError> renameWithoutReplacing(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE: never overwrite a file that appeared meanwhile. File
  // systems without it get a plain rename.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL) return Error{errno};
  return renameReplacing(from, to);
}

}  // namespace platform
