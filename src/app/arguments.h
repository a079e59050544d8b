// What the server makes of its command line. Hosts start it with odd
// arguments of their own, so anything but --help and --version is ignored
// (and named in the log); those two print and end the process.
#pragma once

#include <string>
#include <vector>

namespace app {

struct Arguments {
  enum class Action { kServe, kPrintHelp, kPrintVersion };
  Action action = Action::kServe;
  // The arguments the server will not act on, in the order given.
  std::vector<std::string> ignored;
};

// `arguments` without the program name. The first of --help (-h) and
// --version decides; "--" ends nothing: hosts do not use it as a separator.
Arguments readArguments(const std::vector<std::string>& arguments);

// The text --help prints, naming `version`.
std::string helpText(const std::string& version);

// The log line for arguments that are ignored.
std::string ignoredArgumentsMessage(const std::vector<std::string>& ignored);

}  // namespace app
