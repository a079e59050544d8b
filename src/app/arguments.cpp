/*
 * Turns the command line into one action plus a list of arguments to report, and builds the texts
 * that go with them. Nothing here prints or exits: the caller acts on the result, writing the help
 * text to stdout or passing the ignored-arguments message to the log.
 */
#include "app/arguments.h"

#include "build_settings.h"
#include "platform/shared_container.h"
#include "platform/system_log.h"
#include "platform/user_manual.h"

namespace app {

// Only whole matches count, and the first one returns at once, leaving later arguments unread: for
// "--foo --version --help" the action is kPrintVersion and `ignored` holds just "--foo".
Arguments readArguments(const std::vector<std::string>& arguments) {
  Arguments read;
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      read.action = Arguments::Action::kPrintHelp;
      return read;
    }
    if (argument == "--version") {
      read.action = Arguments::Action::kPrintVersion;
      return read;
    }
    read.ignored.push_back(argument);
  }
  return read;
}

std::string helpText(const std::string& version) {
  const std::string group = MIRROW_APP_GROUP_SETTING;
  // Adjacent literals join before any + is applied, so each + has a std::string on one side; two
  // bare literals around a + would not compile.
  return "Usage: mirrow-mcp [--help | --version]\n"
         "\n"
         "mirrow-mcp " + version + ": the Model Context Protocol server through which an AI assistant\n"
         "saves notes into the Mirrow inbox. A host application starts it and speaks\n"
         "JSON-RPC 2.0 with it on stdin and stdout, one message per line; it offers one\n"
         "tool, append_to_inbox. Diagnostics go to " + std::string(platform::kDiagnosticsGoTo) + ".\n"
         "\n"
         "Notes are appended to inbox-pending.jsonl in " + platform::joinPath(platform::kDataHomeVariable, group) +
         ", else in\n" + platform::joinPath(platform::kDefaultDataHome, group) +
         " (made by the first save when missing; mirrow-inbox drain\n"
         "moves the notes out as Markdown files). Other arguments are ignored.\n"
         "\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n"
         "\n"
         "See " + platform::manualsOf({"mirrow-mcp", "mirrow-inbox"}) + ".\n";
}

// An empty list would leave a bare colon at the end, so the caller checks for that first.
std::string ignoredArgumentsMessage(const std::vector<std::string>& ignored) {
  std::string message = "ignoring command-line arguments:";
  for (const std::string& argument : ignored) message += " " + argument;
  return message;
}

}  // namespace app
