#include "platform/directories.h"

#include <cstring>

namespace platform {

std::string describe(const MakeDirectoriesFailure& failure) {
  if (!failure.found.empty()) return failure.path + " is " + failure.found + ", not a directory";
  return failure.path + ": " + failure.call + ": " + std::strerror(failure.error);
}

}  // namespace platform
