#include "platform/service_manager.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/posix/child_process.h"
#include "platform/shared_container.h"

namespace platform {

bool serviceManager(std::initializer_list<std::string_view> arguments, bool quiet) {
  std::vector<std::string> command = {"systemctl", "--user"};
  for (const std::string_view argument : arguments) command.emplace_back(argument);
  const ChildResult result = runAndWait(command, quiet);
  return result.started && result.exitStatus == 0;
}

std::optional<std::string> userConfigDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return joinPath(home, ".config");
  return std::nullopt;
}

const std::string_view kNoUserConfigDirectory = "neither XDG_CONFIG_HOME nor HOME is set to an absolute path";

// As it is when it holds only characters no shell treats specially, else
// between single quotes, inside which nothing is special, each single quote
// written '\''. A pasted line then runs with the argument intact: a space
// does not split it, and $, `, \ and globs stay as they are.
std::string shellWord(std::string_view argument) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
  };
  if (!argument.empty() && std::all_of(argument.begin(), argument.end(), plain)) return std::string(argument);
  std::string word = "'";
  for (const char c : argument) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word.push_back(c);
    }
  }
  return word + "'";
}

}  // namespace platform
