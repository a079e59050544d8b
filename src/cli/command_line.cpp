#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "build_settings.h"
#include "cli/drain.h"
#include "cli/inbox_commands.h"
#include "cli/output.h"
#include "cli/watch.h"
#include "platform/server_version.h"

namespace cli {

int runCommandLine(int argc, char** argv) {
  const std::string group = MIRROW_APP_GROUP_SETTING;
  CLI::App app{"See, steer and collect what an AI assistant saved through mirrow-mcp into the Mirrow inbox.\n"
               "Works on the directory the server uses: $XDG_DATA_HOME/" +
                   group + ", else ~/.local/share/" + group + ".",
               "mirrow-inbox"};
  app.set_version_flag("--version", "mirrow-inbox " + platform::serverVersion());
  app.require_subcommand(1, 1);
  app.footer("Exit status: 0 done, 1 failed, 2 wrong usage. See mirrow-inbox(1).");

  bool json = false;
  std::string drainDirectory, drainFile;

  CLI::App* status = app.add_subcommand(
      "status", "Show the shared directory, whether the server is paused or disabled, and what is pending");
  status->add_flag("--json", json, "Print one JSON object, for scripts");
  CLI::App* init = app.add_subcommand("init", "Create the shared directory (mode 0700) when it is missing");
  CLI::App* pause = app.add_subcommand("pause", "Make the server refuse saves (it writes an audit row for each)");
  CLI::App* resume = app.add_subcommand("resume", "Let a paused server save again");
  CLI::App* disable = app.add_subcommand("disable", "Make the server refuse every tool call");
  CLI::App* enable = app.add_subcommand("enable", "Let a disabled server take tool calls again");
  CLI::App* list = app.add_subcommand("list", "List the pending notes, oldest first, without removing them");
  list->add_flag("--json", json, "Print the rows exactly as stored, one per line");
  CLI::App* drain = app.add_subcommand("drain", "Move every pending note out of the inbox");
  CLI::Option* to = drain->add_option("--to", drainDirectory, "Write one Markdown file per note into DIR")
                        ->option_text("DIR");
  CLI::Option* jsonl = drain->add_option("--jsonl", drainFile, "Append the rows verbatim to the JSON-lines FILE")
                           ->option_text("FILE");
  to->excludes(jsonl);
  drain->require_option(1, 1);
  CLI::App* watch = app.add_subcommand("watch", "Print each note as the assistant saves it, until interrupted");
  watch->add_flag("--json", json, "Print the rows exactly as stored, one per line");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // A word where the subcommand goes is named, rather than reported as a
    // missing subcommand.
    if (app.get_subcommands().empty() && !app.remaining().empty() && !app.remaining().front().starts_with("-") &&
        error.get_exit_code() != 0) {
      Output::forStandardStreams().error("unknown subcommand: " + app.remaining().front() +
                                         " (see `mirrow-inbox --help`)");
      return kExitUsage;
    }
    // Help and version are printed on stdout with status 0; anything else
    // is a usage error, status 2.
    const int shown = app.exit(error, std::cout, std::cerr);
    return shown == 0 ? kExitSuccess : kExitUsage;
  }

  const Output output = Output::forStandardStreams();
  if (status->parsed()) return showStatus(json, output);
  if (init->parsed()) return initSharedDirectory(output);
  if (pause->parsed()) return flipSwitch(Switch::kPause, output);
  if (resume->parsed()) return flipSwitch(Switch::kResume, output);
  if (disable->parsed()) return flipSwitch(Switch::kDisable, output);
  if (enable->parsed()) return flipSwitch(Switch::kEnable, output);
  if (list->parsed()) return listNotes(json, output);
  if (watch->parsed()) return watchNotes(json, output);
  if (drain->parsed()) {
    return to->count() > 0 ? drainToDirectory(drainDirectory, output) : drainToJsonLines(drainFile, output);
  }
  return kExitUsage;
}

}  // namespace cli
