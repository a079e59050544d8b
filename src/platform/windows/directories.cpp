#include "platform/directories.h"

#include "platform/file_system.h"
#include "platform/windows/support.h"

namespace platform {

namespace {

// Where the parent's name ends: at the last separator, either kind; nothing
// for a drive root ("C:\") or a name with no separator.
std::optional<std::string> parentOf(const std::string& path) {
  std::string parent = path;
  while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
  const size_t separator = parent.find_last_of("\\/");
  if (separator == std::string::npos) return std::nullopt;
  parent.resize(separator);
  if (parent.empty() || parent.back() == ':' || parent == "\\") return std::nullopt;
  return parent;
}

}  // namespace

std::string parentDirectory(const std::string& path) {
  if (std::optional<std::string> parent = parentOf(path)) return *parent;
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  const size_t separator = trimmed.find_last_of("\\/");
  // A bare name's parent is the working directory; a root is its own.
  if (separator == std::string::npos) return trimmed.size() == 2 && trimmed[1] == ':' ? path : ".";
  // "C:\notes" is in "C:\", "\notes" in "\".
  return trimmed.substr(0, separator + 1);
}

std::optional<MakeDirectoriesFailure> obstacleToMaking(const std::string& path) {
  // NUL, CON, COM1... are there in every folder, and no directory is made in one.
  if (namesReservedDevice(path)) return MakeDirectoriesFailure{.path = path, .found = Obstacle{FileKind::kDevice}};
  const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return MakeDirectoriesFailure{.path = path, .found = Obstacle{FileKind::kRegularFile}};
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    return MakeDirectoriesFailure{path, "stat", systemErrorOf(error)};
  const std::string parent = parentDirectory(path);
  if (parent == path) return std::nullopt;
  return obstacleToMaking(parent);
}

bool entryExists(const std::string& path) {
  return ::GetFileAttributesW(wideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<void, MakeDirectoriesFailure> makeDirectories(const std::string& path, unsigned) {
  // No mode on Windows: a directory made here inherits its parent's access
  // list, which under %LOCALAPPDATA% is the user's alone.
  if (namesReservedDevice(path)) return MakeDirectoriesFailure{.path = path, .found = Obstacle{FileKind::kDevice}};
  const std::wstring wide = wideFromUtf8(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A junction or a symbolic link to a directory counts as that directory.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return MakeDirectoriesFailure{.path = path, .found = Obstacle{FileKind::kRegularFile}};
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    return MakeDirectoriesFailure{path, "stat", systemErrorOf(error)};
  if (const std::optional<std::string> parent = parentOf(path)) {
    if (auto made = makeDirectories(*parent, 0); !made) return made;
  }
  // Made meanwhile by another process: as good as made here.
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return MakeDirectoriesFailure{path, "mkdir", lastSystemError()};
  return {};
}

}  // namespace platform
