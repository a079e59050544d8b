#include "platform/directories.h"

#include "platform/system_error.h"

namespace platform {

std::string describe(const MakeDirectoriesFailure& failure) {
  if (!failure.found.empty()) return failure.path + " is " + failure.found + ", not a directory";
  return failure.path + ": " + failure.call + ": " + failure.error->text();
}

}  // namespace platform
