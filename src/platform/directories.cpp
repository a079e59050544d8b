/*
 * Words a failed directory creation, preferring the obstacle found over the failed call.
 */
#include "platform/directories.h"

#include "platform/file_kind.h"
#include "platform/system_error.h"

namespace platform {

std::string describe(const MakeDirectoriesFailure& failure) {
  if (const std::optional<Obstacle>& found = failure.found) {
    // Without a kind, a symbolic link reads "a symbolic link to nothing, not a directory".
    const std::string_view kind = found->kind ? describe(*found->kind) : "nothing";
    return failure.path + " is " + (found->symbolicLink ? "a symbolic link to " : "") + std::string(kind) +
           ", not a directory";
  }
  return failure.path + ": " + failure.call + ": " + failure.error->text();
}

}  // namespace platform
