// Files by their path, as mirrow-inbox uses them beside the inbox: opened to
// read, replace or append (never through a symbolic link where that
// matters), made as markers, renamed, removed, and looked at. Each failure
// is the failed call's SystemError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/file_kind.h"
#include "platform/locked_file.h"
#include "platform/result.h"
#include "platform/system_error.h"

namespace platform {

// Whether a read-only open goes through a symbolic link at the path.
enum class Links { kFollow, kRefuse };

// Whether the system takes `path` for a device whatever folder it names: on
// Windows NUL, CON, AUX, COM1, CONIN$ and the like, with any extension, and
// the device namespace ("\\.\COM1"), looked at before anything opens one;
// never on Linux and macOS, where a device is a file in /dev whose open
// shows that it is no regular file.
bool namesReservedDevice(const std::string& path);

// The file at `path`, read-only, without blocking on a FIFO; a symbolic link
// refused (symbolicLink()) with kRefuse.
Result<File, SystemError> openToRead(const std::string& path, Links links);

// The file at `path` made or truncated for writing, private with the
// permission bits `permissions` (none on Windows, where it takes its folder's
// access list),
// never through a symbolic link: the temporary file a replacement is
// written to before it is renamed into place.
Result<File, SystemError> openToReplace(const std::string& path, unsigned permissions);

// A file that lines are appended to, made with `permissions` when missing,
// opened to read (to look at its end) and to write at its end; never through
// a symbolic link (symbolicLink()), never blocking on a FIFO.
struct AppendTarget {
  File file;
  FileIdentity identity;
  FileKind kind = FileKind::kUnknown;  // only a regular file keeps rows; a device, FIFO or socket does not
  std::int64_t size = 0;
};
Result<AppendTarget, SystemError> openToAppend(const std::string& path, unsigned permissions);

// A lock file (made private when missing, never through a symbolic link),
// open to read and write for the lock it carries and what it says.
Result<File, SystemError> openLockFile(const std::string& path);

// Makes an empty marker file at `path` that was not there (alreadyThere() when
// something, a symbolic link to nothing too, stands there).
Result<void, SystemError> makeMarkerFile(const std::string& path);

// Renames `from` over `to`, replacing what stands there.
Result<void, SystemError> renameReplacing(const std::string& from, const std::string& to);

// Renames `from` to `to`, failing (alreadyThere()) when something stands at
// `to` (on file systems that cannot tell, `to` is replaced: callers look
// just before).
Result<void, SystemError> renameWithoutReplacing(const std::string& from, const std::string& to);

// Removes the file at `path` (a directory fails with directory()).
Result<void, SystemError> removeFile(const std::string& path);
// Removes the empty directory at `path`.
Result<void, SystemError> removeDirectory(const std::string& path);

// What stands at a path, symbolic links followed.
struct PathStatus {
  FileKind kind = FileKind::kUnknown;
  std::int64_t size = 0;
  // Other users may make and remove files in it (a directory's group or
  // world write bits); never on Windows, where access lists decide.
  bool writableByOthers = false;
  // Its owner in words ("uid 1001", or a SID) when that is not this
  // process's user; nothing when it is.
  std::optional<std::string> otherOwner;
};
Result<PathStatus, SystemError> statusAt(const std::string& path);

// Which names the file system refuses, for the names of exported notes.
struct FileNameRules {
  // Characters no name may hold (besides the control characters, with
  // `noControlCharacters`).
  std::string_view forbiddenCharacters;
  bool noControlCharacters = false;
  // No name ends in a dot or a space.
  bool noTrailingDotOrSpace = false;
  // CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with any extension, name devices.
  bool noDeviceNames = false;
};
inline constexpr FileNameRules kPosixFileNameRules{.forbiddenCharacters = "/"};
inline constexpr FileNameRules kWindowsFileNameRules{.forbiddenCharacters = "<>:\"/\\|?*",
                                                     .noControlCharacters = true,
                                                     .noTrailingDotOrSpace = true,
                                                     .noDeviceNames = true};
// This system's rules.
extern const FileNameRules kSystemFileNameRules;

}  // namespace platform
