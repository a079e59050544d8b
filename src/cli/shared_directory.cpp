/*
 * Turns the platform's lookup of the shared directory into answers a command can act on. Three
 * functions build on one another: one locates the directory, the next requires that it exists and
 * is a directory, the last that no other user owns it. Each hands on an earlier failure unchanged,
 * so the user hears the first thing that went wrong. Nothing is remembered between calls: the file
 * status is read anew for every check.
 */
#include "cli/shared_directory.h"

#include "cli/file_io.h"
#include "platform/file_system.h"
#include "platform/shared_container.h"

namespace cli {

std::string SharedDirectory::operator/(std::string_view fileName) const { return platform::joinPath(path, fileName); }

Outcome<SharedDirectory> locateSharedDirectory() {
  std::optional<std::string> path = platform::sharedContainer();
  if (!path)
    return Failure{"no shared directory: " + std::string(platform::kNoSharedContainer)};
  return SharedDirectory{std::move(*path)};
}

bool isDirectory(const std::string& path) {
  auto status = platform::statusAt(path);
  return status && status->kind == platform::FileKind::kDirectory;
}

std::optional<std::string> othersCanWrite(const std::string& path) {
  auto status = platform::statusAt(path);
  // A status that cannot be read also gives nothing, so an empty answer does not show that the
  // directory exists.
  if (!status || !status->writableByOthers) return std::nullopt;
  return path + " can be written by other users, who could put a file of theirs in place of the inbox " +
         "(make it private: chmod 700 " + path + ")";
}

Outcome<SharedDirectory> existingSharedDirectory() {
  auto located = locateSharedDirectory();
  if (located) {
    // Points into `located`, so `located` must not be moved from or reassigned while this is in
    // use.
    const SharedDirectory* directory = &*located;
    auto status = platform::statusAt(directory->path);
    if (!status) {
      Failure failure = systemFailure(directory->path, "", status.error());
      // Other errors, such as a denied permission, keep the system's message alone.
      if (status.error().nothingThere()) failure.message += " (create it with `mirrow-inbox init`)";
      return failure;
    }
    if (status->kind != platform::FileKind::kDirectory)
      return systemFailure(directory->path, "", platform::SystemError::notADirectory());
  }
  return located;
}

std::optional<std::string> ownedByAnotherUser(const std::string& path) {
  // The user the server checks the inbox file's owner against.
  auto status = platform::statusAt(path);
  if (!status || !status->otherOwner) return std::nullopt;
  return path + ": owned by another user (" + *status->otherOwner +
         "), whose notes are not yours; point XDG_DATA_HOME at a directory of your own";
}

Outcome<SharedDirectory> ownSharedDirectory() {
  auto existing = existingSharedDirectory();
  if (existing) {
    if (auto foreign = ownedByAnotherUser(existing->path)) return Failure(std::move(*foreign));
  }
  return existing;
}

std::string jsonEnvEntry(std::string_view xdgDataHome) {
  // A fragment without enclosing braces: it has to go inside an existing JSON object.
  return "\"env\": { \"XDG_DATA_HOME\": " + quoted(xdgDataHome) + " }";
}

std::string tomlEnvEntry(std::string_view xdgDataHome) {
  return "env = { XDG_DATA_HOME = " + quoted(xdgDataHome) + " }";
}

}  // namespace cli
