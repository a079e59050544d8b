/*
 * Supplies the macOS location to the shared container lookup and recognises, by path text alone,
 * entries directly inside that folder under HOME.
 */
#include "platform/shared_container.h"

#include <cstdlib>
#include <filesystem>

namespace platform {

namespace {

// `path` without ".", "..", doubled or trailing slashes.
std::filesystem::path plain(std::string_view path) {
  std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  // "/a/b/" normalises with an empty last component, so its parent_path, "/a/b", is the plain
  // form.
  return normal.has_filename() ? normal : normal.parent_path();
}

}  // namespace

// Under the home directory, the app-group containers.
std::optional<std::string> sharedContainerFrom(const char* xdgDataHome, const char* home, std::string_view group) {
  return sharedContainerFrom(xdgDataHome, home, group, kMacosDataUnderHome);
}

const std::string_view kDefaultDataHome = "~/Library/Group Containers";

bool notesAppMakes(std::string_view path) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  // Only a direct child matches: a path two levels below the folder gives false.
  return plain(path).parent_path() == plain(joinPath(home, kMacosDataUnderHome));
}

}  // namespace platform
