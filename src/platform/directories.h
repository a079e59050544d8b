// Making a directory and its missing parents, durably: each directory made
// is flushed into its parent. A directory already there, or a symbolic link
// to one, is left as it is; anything else standing in the way (a file, a
// symbolic link to nothing) is reported by what it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_kind.h"
#include "platform/result.h"
#include "platform/system_error.h"

namespace platform {

// What stands where a directory was to go: a file of some other kind, or a
// symbolic link to one or to nothing.
struct Obstacle {
  std::optional<FileKind> kind;  // none: a symbolic link to nothing
  bool symbolicLink = false;
  friend bool operator==(const Obstacle&, const Obstacle&) = default;
};

// Why a directory could not be made: the path in the chain that failed and
// either the failing call with its error, or what stands there instead.
struct MakeDirectoriesFailure {
  std::string path;
  const char* call = nullptr;  // "stat", "mkdir", "chmod", or the parent's flush ("open", "fsync")
  std::optional<SystemError> error = {};
  std::optional<Obstacle> found = {};  // none when `call` failed
  friend bool operator==(const MakeDirectoriesFailure&, const MakeDirectoriesFailure&) = default;
};

// The failure in words, naming the path: "<path> is a regular file, not a
// directory", or "<path>: mkdir: Permission denied".
std::string describe(const MakeDirectoriesFailure& failure);

// Makes `path` and every missing parent with the permission bits
// `permissions` (0700: the owner's alone; ignored on Windows, where a
// directory takes its parent's access list) less the umask, but always with
// the owner's read, write and search bits, so that a umask such as 0277
// never makes one its own maker cannot write into. No failure when `path` is
// a directory already, or one made meanwhile by another process (either is
// left as it is). A symbolic link in the last component is never followed
// to make something; one to an existing directory counts as that directory.
Result<void, MakeDirectoriesFailure> makeDirectories(const std::string& path, unsigned permissions);

// What stands in the way of making `path`, found without making anything:
// the thing at `path` or at a parent that is no directory, or a stat that
// fails; nothing when `path` is a directory or can be made up to an existing
// one (mkdir itself may still fail then, on permissions say).
std::optional<MakeDirectoriesFailure> obstacleToMaking(const std::string& path);

// Whether anything stands at `path`, a symbolic link counting only when its
// target exists; any failure (no entry, no access) reads as nothing there.
bool entryExists(const std::string& path);

// The directory that holds `path` ("." for a bare name, "/" for "/").
std::string parentDirectory(const std::string& path);

}  // namespace platform
