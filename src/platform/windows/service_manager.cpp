#include "platform/service_manager.h"

#include <shlobj.h>

#include <algorithm>

#include "platform/windows/support.h"

namespace platform {

// No user service manager: the follower is started from the user's
// autostart instead (a shortcut in shell:startup, a scheduled task).
bool userServiceManagerRuns() { return false; }

std::string noUserServiceManagerToRun(std::string_view) {
  return "Windows has no user service manager to keep it running";
}

const std::string_view kKeptRunningThrough = "through a follower you start yourself (it prints the command)";

bool serviceManager(std::initializer_list<std::string_view>, bool) { return false; }

std::optional<std::string> userConfigDirectory() {
  const std::optional<std::string> config = environmentValue(L"XDG_CONFIG_HOME");
  if (config && config->size() >= 3 && (*config)[1] == ':') return config;
  return knownFolder(FOLDERID_RoamingAppData);
}

const std::string_view kNoUserConfigDirectory = "the application data folder (%APPDATA%) is not found";

// Between double quotes when it holds a space or a character cmd or
// PowerShell treats specially; a path holds no double quote on Windows.
std::string shellWord(std::string_view argument) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80 || std::string_view(":,./\\_-").find(c) != std::string_view::npos;
  };
  if (!argument.empty() && std::all_of(argument.begin(), argument.end(), plain)) return std::string(argument);
  // (Built by appending: GCC 12 warns falsely, -Wrestrict, on "\"" + ...)
  std::string word = "\"";
  word.append(argument).push_back('"');
  return word;
}

}  // namespace platform
