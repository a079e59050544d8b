#include "platform/shared_container.h"

#include <cstdlib>
#include <filesystem>

#include "build_settings.h"

namespace platform {

namespace {

// Only a set, non-empty, absolute value counts: a relative one would depend
// on the server's working directory.
bool usable(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

std::string joinPath(std::string_view directory, std::string_view name) {
  // Sized once: a save joins a few paths, each would otherwise grow twice.
  const bool separate = directory.empty() || directory.back() != '/';
  std::string path;
  path.reserve(directory.size() + (separate ? 1 : 0) + name.size());
  path.append(directory);
  if (separate) path.push_back('/');
  path.append(name);
  return path;
}

std::optional<std::string> sharedContainerFrom(const char* xdgDataHome, const char* home, std::string_view group,
                                               std::string_view dataUnderHome) {
  if (usable(xdgDataHome)) return joinPath(xdgDataHome, group);
  if (usable(home)) return joinPath(joinPath(home, dataUnderHome), group);
  return std::nullopt;
}

std::optional<std::string> sharedContainer() {
  return sharedContainerFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                             MIRROW_APP_GROUP_SETTING);
}

const std::string_view kDataHomeVariable = "$XDG_DATA_HOME";
const std::string_view kNoSharedContainer = "neither XDG_DATA_HOME nor HOME is set to an absolute path";

std::optional<std::string> dataHomeForHosts() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute value decides the directory; the server ignores others.
  if (!usable(xdg)) return std::nullopt;
  // What a host's server finds without it, from HOME alone, by this
  // system's rule.
  const std::optional<std::string> withoutIt =
      sharedContainerFrom(nullptr, std::getenv("HOME"), MIRROW_APP_GROUP_SETTING);
  const std::filesystem::path withIt = joinPath(xdg, MIRROW_APP_GROUP_SETTING);
  if (withoutIt && std::filesystem::path(*withoutIt).lexically_normal() == withIt.lexically_normal())
    return std::nullopt;
  return std::string(xdg);
}

std::optional<IgnoredDataHome> ignoredDataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg == nullptr || usable(xdg)) return std::nullopt;
  return IgnoredDataHome{xdg, whyIgnored(xdg)};
}

std::string hostsWithoutDataHome(std::string_view) {
  return "Hosts start the server without it, so give it in the host's server entry";
}

const std::string_view kSharedContainerAccess = "mode 0700";

Result<void, MakeDirectoriesFailure> makeSharedContainer(const std::string& path) {
  // Private, like the notes it holds.
  return makeDirectories(path, 0700);
}

}  // namespace platform
