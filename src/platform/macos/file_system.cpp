#include "platform/file_system.h"

#include <stdio.h>

#include <cerrno>

namespace platform {

Result<void, SystemError> renameWithoutReplacing(const std::string& from, const std::string& to) {
  // RENAME_EXCL: never overwrite a file that appeared meanwhile. File
  // systems without it (ENOTSUP) get a plain rename.
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return {};
  if (errno != ENOTSUP) return Error{errno};
  return renameReplacing(from, to);
}

}  // namespace platform
