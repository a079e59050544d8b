/*
 * Turns the argument words into one subcommand run and an exit status. A static table holds the
 * subcommands; its rows are registered with CLI11, the words are parsed, and the table is walked
 * again to run the row that was named. Options are bound by reference to one shared Arguments,
 * which the parse fills and the handlers then read. Parse errors end as the usage status, help and
 * version as success, and a failure returned by a handler is printed and ends as the failure
 * status.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "build_settings.h"
#include "cli/autodrain.h"
#include "cli/drain.h"
#include "cli/inbox_commands.h"
#include "cli/one_note.h"
#include "cli/output.h"
#include "cli/watch.h"
#include "platform/server_version.h"
#include "platform/service_manager.h"
#include "platform/shared_container.h"
#include "platform/user_manual.h"

namespace cli {

namespace {

// What the options of every subcommand set.
struct Arguments {
  // Several subcommands bind their `--json` to this field; they cannot clash, since a run takes
  // exactly one subcommand.
  bool json = false;
  std::string drainDirectory;
  std::string drainFile;
  bool follow = false;
  std::string rowId;
  bool autodrainOn = false;  // `autodrain on`, else `autodrain off`
  std::string autodrainDirectory;
};

// One subcommand: its name and help, the options it adds to its CLI11 app
// (none when nullptr), and the handler that runs it once parsed.
struct Subcommand {
  // Also the key by which runCommandLine finds the parsed row again, so no two rows may share it.
  const char* name;
  // Owned, because a row may build its help by concatenation, as `init` does.
  std::string help;
  // Runs before the parse, whichever subcommand is given, so it binds fields but cannot yet read
  // what the user gave.
  void (*addOptions)(CLI::App& app, Arguments& arguments);
  // A plain function pointer: a handler in the table can capture nothing and gets all it needs
  // through its parameters.
  Status (*run)(const Arguments& arguments, const Output& output);
};

void addJsonRows(CLI::App& app, Arguments& arguments) {
  app.add_flag("--json", arguments.json, "Print the rows exactly as stored, one per line");
}

void addRowId(CLI::App& app, Arguments& arguments) {
  app.add_option("ID", arguments.rowId, "The row id, or its start as `list` shows it")
      ->required()
      // An empty start would name every row: `rm "$UNSET"` must remove none.
      ->check([](const std::string& id) {
        // CLI11 takes an empty result as valid and any other text as the error. The search finds
        // nothing in both "" and "  ", so both are refused, while " 12" passes.
        return id.find_first_not_of(" \t\n\r\v\f") == std::string::npos ? "an empty or blank row id names no note" : "";
      });
}

const Subcommand kSubcommands[] = {
    {"status", "Show the shared directory, whether the server is paused or disabled, and what is pending",
     [](CLI::App& app, Arguments& arguments) {
       app.add_flag("--json", arguments.json, "Print one JSON object, for scripts");
     },
     [](const Arguments& arguments, const Output& output) { return showStatus(arguments.json, output); }},
    {"init", "Create the shared directory (" + std::string(platform::kSharedContainerAccess) + ") when it is missing",
     nullptr, [](const Arguments&, const Output& output) { return initSharedDirectory(output); }},
    {"pause", "Make the server refuse saves (it writes an audit row for each)", nullptr,
     [](const Arguments&, const Output& output) { return flipSwitch(Switch::kPause, output); }},
    {"resume", "Let a paused server save again", nullptr,
     [](const Arguments&, const Output& output) { return flipSwitch(Switch::kResume, output); }},
    {"disable", "Make the server refuse every tool call", nullptr,
     [](const Arguments&, const Output& output) { return flipSwitch(Switch::kDisable, output); }},
    {"enable", "Let a disabled server take tool calls again", nullptr,
     [](const Arguments&, const Output& output) { return flipSwitch(Switch::kEnable, output); }},
    {"list", "List the pending notes, oldest first, without removing them", addJsonRows,
     [](const Arguments& arguments, const Output& output) { return listNotes(arguments.json, output); }},
    {"show", "Print one pending note, named by the start of its row id",
     [](CLI::App& app, Arguments& arguments) {
       addRowId(app, arguments);
       app.add_flag("--json", arguments.json, "Print the row exactly as stored");
     },
     [](const Arguments& arguments, const Output& output) {
       return showNote(arguments.rowId, arguments.json, output);
     }},
    {"rm", "Remove one pending note from the inbox, named by the start of its row id", addRowId,
     [](const Arguments& arguments, const Output& output) { return removeNote(arguments.rowId, output); }},
    {"drain", "Move every pending note out of the inbox",
     [](CLI::App& app, Arguments& arguments) {
       // `option_text` replaces the whole note CLI11 would build after the option's name in the
       // help, which would otherwise spell out the exclusion too.
       CLI::Option* to = app.add_option("--to", arguments.drainDirectory, "Write one Markdown file per note into DIR")
                             ->type_name("DIR")->option_text("DIR");
       CLI::Option* jsonl =
           app.add_option("--jsonl", arguments.drainFile, "Append the rows verbatim to the JSON-lines FILE")
               ->type_name("FILE")->option_text("FILE");
       // Both options together fail this check. The callback below is needed for neither, where 0
       // + 0 is not 1; it runs after CLI11 has dealt with `--help`, so `drain --help` still works.
       to->excludes(jsonl);
       // Exactly one of the two (the flags below do not count).
       app.callback([to, jsonl] {
         // Thrown from inside `app.parse`, so runCommandLine reports it like any other wrong
         // usage.
         if (to->count() + jsonl->count() != 1) throw CLI::RequiredError("--to DIR or --jsonl FILE");
       });
       app.add_flag("--follow", arguments.follow, "Keep running: drain again after each save, until interrupted");
       app.add_flag("--json", arguments.json,
                    "Print one JSON object: the files exported, entries set aside, duplicates skipped");
     },
     [](const Arguments& arguments, const Output& output) {
       const DrainOptions options{.json = arguments.json, .following = arguments.follow, .output = output};
       // The parse has let just one of the two options through, so a non-empty file name means
       // `--jsonl`.
       const bool toDirectory = arguments.drainFile.empty();
       const std::string& target = toDirectory ? arguments.drainDirectory : arguments.drainFile;
       // Captures locals by reference, which holds because followDrains calls it before this
       // handler returns.
       const auto drainOnce = [&] {
         return toDirectory ? drainToDirectory(target, options) : drainToJsonLines(target, options);
       };
       return arguments.follow ? followDrains(target, drainOnce, output) : drainOnce();
     }},
    {"autodrain", "Move each saved note into a notes folder by itself, or stop",
     [](CLI::App& app, Arguments& arguments) {
       // Without this, a bare `autodrain` would leave `autodrainOn` false and run as `off`.
       app.require_subcommand(1, 1);
       CLI::App* on = app.add_subcommand(
           "on", "Drain into DIR after every save, " + std::string(platform::kKeptRunningThrough));
       // The check turns "no objection" into the empty string that CLI11 reads as valid; a control
       // character in the path is thus a usage error, found before autodrainOn touches anything.
       on->add_option("--to", arguments.autodrainDirectory, "The notes folder")
           ->type_name("DIR")->option_text("DIR")
           ->required()
           ->check([](const std::string& directory) { return unusableNotesDirectory(directory).value_or(""); });
       // `off` needs no callback, since false is the default. The captured reference names
       // runCommandLine's own Arguments, so it stays good after this function returns.
       on->callback([&arguments] { arguments.autodrainOn = true; });
       app.add_subcommand("off", "Stop draining by itself; notes stay pending until drained");
     },
     [](const Arguments& arguments, const Output& output) {
       return arguments.autodrainOn ? autodrainOn(arguments.autodrainDirectory, output) : autodrainOff(output);
     }},
    {"watch", "Print each note as the assistant saves it, until interrupted", addJsonRows,
     [](const Arguments& arguments, const Output& output) { return watchNotes(arguments.json, output); }},
};

// Reports wrong usage on standard error: what is wrong, then how to get help
// for the subcommand it was given to (the innermost one parsed).
int usageError(std::string_view message, const CLI::App& app) {
  std::string help = "mirrow-inbox";
  // Follows the parsed subcommands down: when `autodrain on` lacks its `--to`, the hint becomes
  // `mirrow-inbox autodrain on --help`. With none parsed it stays `mirrow-inbox --help`.
  for (const CLI::App* at = &app; !at->get_subcommands().empty();) {
    at = at->get_subcommands().front();
    help += " " + at->get_name();
  }
  Output::forStandardStreams().error(std::string(message) + "\nRun `" + help + " --help` for more.");
  return kExitUsage;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& words) {
  const std::string group = MIRROW_APP_GROUP_SETTING;
  CLI::App app{"See, steer and collect what an AI assistant saved through mirrow-mcp into the Mirrow inbox.\n"
               "Works on the directory the server uses: " +
                   platform::joinPath(platform::kDataHomeVariable, group) + ", else " +
                   platform::joinPath(platform::kDefaultDataHome, group) + ".",
               "mirrow-inbox"};
  app.set_version_flag("--version", "mirrow-inbox " + platform::serverVersion());
  app.require_subcommand(1, 1);
  app.footer("Exit status: 0 done, 1 failed, 2 wrong usage. See " + platform::manualsOf({"mirrow-inbox"}) + ".");
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "Print nothing but errors");
  // -q may also follow the subcommand.
  app.fallthrough();

  Arguments arguments;
  // Subcommands inherit `fallthrough` from `app` when they are added, so this loop has to come
  // after that call.
  for (const Subcommand& subcommand : kSubcommands) {
    CLI::App* parsed = app.add_subcommand(subcommand.name, subcommand.help);
    if (subcommand.addOptions) subcommand.addOptions(*parsed, arguments);
  }

  try {
    // The pointers borrow from `words`, which outlives the parse. The first is the program's name,
    // which CLI11 skips.
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    // No subcommand at all: the usage, as a reminder, on stderr.
    if (app.get_subcommands().empty() && app.remaining().empty() && error.get_exit_code() != 0) {
      std::cerr << app.help();
      return kExitUsage;
    }
    // Help and version are printed on stdout with status 0.
    if (error.get_exit_code() == 0) return app.exit(error, std::cout, std::cerr);
    // A word where the subcommand goes is named, rather than reported as a
    // missing subcommand.
    if (app.get_subcommands().empty() && !app.remaining().empty() && !app.remaining().front().starts_with("-"))
      return usageError("unknown subcommand: " + app.remaining().front(), app);
    // A stray option such as `--bogus` ends here even without a subcommand: its dash keeps it from
    // being named as an unknown one.
    return usageError(error.what(), app);
  }

  // Made after the parse, which is what sets `quiet`.
  const Output output = quiet ? Output::forStandardStreams().quiet() : Output::forStandardStreams();
  for (const Subcommand& subcommand : kSubcommands) {
    if (!app.got_subcommand(subcommand.name)) continue;
    const Status done = subcommand.run(arguments, output);
    if (done) return kExitSuccess;
    output.error(done.error());
    return kExitFailure;
  }
  // The parse demands a subcommand and each one comes from the table, so a row has matched before
  // this point; the return completes the function.
  return kExitUsage;
}

}  // namespace cli
