#include "platform/shared_container.h"

#include <shlobj.h>

#include "build_settings.h"
#include "platform/windows/support.h"

namespace platform {

namespace {

// Only an absolute value counts ("C:\..." or a "\\server\share" path): a
// relative one would depend on the server's working directory.
bool usable(const char* value) {
  if (value == nullptr) return false;
  const std::string_view path(value);
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return drive || path.starts_with("\\\\");
}

}  // namespace

std::string joinPath(std::string_view directory, std::string_view name) {
  // Sized once: a save joins a few paths, each would otherwise grow twice.
  const bool separate = directory.empty() || (directory.back() != '\\' && directory.back() != '/');
  std::string path;
  path.reserve(directory.size() + (separate ? 1 : 0) + name.size());
  path.append(directory);
  if (separate) path.push_back('\\');
  path.append(name);
  return path;
}

std::optional<std::string> sharedContainerFrom(const char* xdgDataHome, const char* home,
                                               std::string_view group) {
  if (usable(xdgDataHome)) return joinPath(xdgDataHome, group);
  if (usable(home)) return joinPath(home, group);
  return std::nullopt;
}

std::optional<std::string> sharedContainer() {
  const std::optional<std::string> xdgDataHome = environmentValue(L"XDG_DATA_HOME");
  // The known folder is looked up only when the variable does not decide.
  const bool decided = xdgDataHome && usable(xdgDataHome->c_str());
  const std::optional<std::string> folder = decided ? std::nullopt : knownFolder(FOLDERID_LocalAppData);
  return sharedContainerFrom(xdgDataHome ? xdgDataHome->c_str() : nullptr, folder ? folder->c_str() : nullptr,
                             MIRROW_APP_GROUP_SETTING);
}

const std::string_view kDataHomeVariable = "%XDG_DATA_HOME%";
const std::string_view kDefaultDataHome = "%LOCALAPPDATA%";

// No notes app runs here.
bool notesAppMakes(std::string_view) { return false; }
const std::string_view kNoSharedContainer =
    "XDG_DATA_HOME is not set to an absolute path and the local application data folder is not found";

std::optional<std::string> dataHomeForHosts() {
  // Whatever decides the directory: the default is no variable at all.
  std::optional<std::string> xdgDataHome = environmentValue(L"XDG_DATA_HOME");
  if (!xdgDataHome || !usable(xdgDataHome->c_str())) return std::nullopt;
  return xdgDataHome;
}

std::optional<IgnoredDataHome> ignoredDataHome() {
  std::optional<std::string> xdgDataHome = environmentValue(L"XDG_DATA_HOME");
  if (!xdgDataHome || usable(xdgDataHome->c_str())) return std::nullopt;
  const DataHomeIgnored why = whyIgnored(*xdgDataHome);
  return IgnoredDataHome{std::move(*xdgDataHome), why};
}

// Hosts pass their servers a few variables of their own (LOCALAPPDATA among
// them, not XDG_DATA_HOME), so the server falls back to the known folder.
std::string hostsWithoutDataHome(std::string_view group) {
  return "Hosts start the server without it, and it then saves in " + joinPath(kDefaultDataHome, group) +
         ", so give it in the host's server entry (or as the bundle's Data folder setting)";
}

const std::string_view kSharedContainerAccess = "with the permissions of the folder it is made in";

Result<void, MakeDirectoriesFailure> makeSharedContainer(const std::string& path) {
  return makeDirectories(path, 0700);
}

}  // namespace platform
