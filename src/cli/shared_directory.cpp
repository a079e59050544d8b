#include "cli/shared_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/file_io.h"
#include "platform/shared_container.h"

namespace cli {

std::string SharedDirectory::operator/(std::string_view fileName) const { return platform::joinPath(path, fileName); }

Outcome<SharedDirectory> locateSharedDirectory() {
  std::optional<std::string> path = platform::sharedContainer();
  if (!path)
    return Failure{"no shared directory: neither XDG_DATA_HOME nor HOME is set to an absolute path"};
  return SharedDirectory{std::move(*path)};
}

bool isDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::string> othersCanWrite(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return std::nullopt;
  return path + " can be written by other users, who could put a file of theirs in place of the inbox " +
         "(make it private: chmod 700 " + path + ")";
}

Outcome<SharedDirectory> existingSharedDirectory() {
  auto located = locateSharedDirectory();
  if (located) {
    const SharedDirectory* directory = &*located;
    struct stat status {};
    if (::stat(directory->path.c_str(), &status) != 0) {
      const int error = errno;
      Failure failure = systemFailure(directory->path, "", error);
      if (error == ENOENT) failure.message += " (create it with `mirrow-inbox init`)";
      return failure;
    }
    if (!S_ISDIR(status.st_mode)) return systemFailure(directory->path, "", ENOTDIR);
  }
  return located;
}

std::optional<std::string> ownedByAnotherUser(const std::string& path) {
  struct stat status {};
  // The effective user, as the server checks the inbox file's owner.
  if (::stat(path.c_str(), &status) != 0 || status.st_uid == ::geteuid()) return std::nullopt;
  // (By user id: a static program has no user database to name it from.)
  return path + ": owned by another user (uid " + std::to_string(status.st_uid) +
         "), whose notes are not yours; point XDG_DATA_HOME at a directory of your own";
}

Outcome<SharedDirectory> ownSharedDirectory() {
  auto existing = existingSharedDirectory();
  if (existing) {
    if (auto foreign = ownedByAnotherUser(existing->path)) return Failure(std::move(*foreign));
  }
  return existing;
}

std::optional<std::string> xdgDataHomeForHosts() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute value decides the directory; the server ignores others.
  if (xdg == nullptr || xdg[0] != '/') return std::nullopt;
  const char* home = std::getenv("HOME");
  std::string value(xdg);
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  if (home != nullptr && home[0] == '/') {
    std::string fallback(home);
    while (fallback.size() > 1 && fallback.back() == '/') fallback.pop_back();
    if (value == fallback + "/.local/share") return std::nullopt;
  }
  return std::string(xdg);
}

std::string jsonEnvEntry(std::string_view xdgDataHome) {
  return "\"env\": { \"XDG_DATA_HOME\": " + quoted(xdgDataHome) + " }";
}

std::string tomlEnvEntry(std::string_view xdgDataHome) {
  return "env = { XDG_DATA_HOME = " + quoted(xdgDataHome) + " }";
}

}  // namespace cli
