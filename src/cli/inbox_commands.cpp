/*
 * Shows and steers the inbox kept in the shared directory. Status gathers its facts into one
 * struct before printing, so the JSON and the table tell the same story and a failed read prints
 * neither. List streams the pending entries and prints them as a table, as plain rows or as stored
 * JSON. Init makes the directory, and the switches create or remove a marker file and then flush
 * the directory. Failures are returned to the caller, not printed here.
 */
#include "cli/inbox_commands.h"

#include "build_settings.h"
#include "cli/autodrain.h"
#include "cli/drain.h"
#include "cli/file_io.h"
#include "cli/pending_file.h"
#include "cli/shared_directory.h"
#include "inbox/control_flags.h"
#include "json/json_writer.h"
#include "platform/file_system.h"
#include "platform/shared_container.h"
#include "store/inbox_store.h"

namespace cli {

namespace {

// An entry that is no whole row, as status reports it.
struct UnreadableLine {
  size_t lineNumber;
  size_t bytes;
  bool torn;
};

// What is wrong with an entry that is no whole row.
std::string unreadableWhy(bool torn) {
  return torn ? "torn last line (a save that never finished)" : "unreadable line (not a row)";
}

// The callback holds its own copy of the path, so the flags may outlive `directory` and look in
// the very directory the command located.
inbox::ControlFlags flagsOf(const SharedDirectory& directory) {
  return inbox::ControlFlags([path = directory.path] { return std::optional<std::string>(path); });
}

// The word for scripts, and the sentence for people, for why XDG_DATA_HOME
// is not used.
std::string_view ignoredWord(platform::DataHomeIgnored why) {
  switch (why) {
    case platform::DataHomeIgnored::kEmpty: return "empty";
    case platform::DataHomeIgnored::kQuoted: return "quoted";
    case platform::DataHomeIgnored::kRelative: return "relative";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, a compiler can
  // warn when a new enumerator has no word yet.
  return "relative";
}

std::string ignoredSentence(const platform::IgnoredDataHome& ignored) {
  // The value comes from the environment, so it passes through displayText before it joins a
  // sentence for people; the JSON status gives it unaltered.
  const std::string value = displayText(ignored.value);
  switch (ignored.why) {
    case platform::DataHomeIgnored::kEmpty: return "XDG_DATA_HOME is set but empty, so it is not used";
    case platform::DataHomeIgnored::kQuoted:
      return "XDG_DATA_HOME is not used: its value " + value +
             " is in quotes, which stay part of it (set it without them)";
    case platform::DataHomeIgnored::kRelative:
      return "XDG_DATA_HOME is not used: " + value + " is a relative path, and only an absolute one counts";
  }
  return {};
}

// Everything `status` tells, gathered before any of it is printed.
struct StatusFacts {
  std::string directory;
  // Missing, the first save makes it; blocked, every save fails until the
  // thing in its way is moved.
  std::optional<platform::MakeDirectoriesFailure> blocked;
  // False both when something blocks the path and when the directory is simply not made yet;
  // `blocked` tells the two apart.
  bool exists = false;
  // On macOS, without XDG_DATA_HOME, the notes app's group container: the
  // notes app makes it, and no save does.
  bool madeByNotesApp = false;
  std::optional<std::string> openToOthers;  // why others can write to it
  std::optional<std::string> foreign;       // whose it is, when not the user's
  bool disabled = false, paused = false;
  // Stays 0 when the directory does not exist, since the pending file is then not read.
  uint64_t pendingBytes = 0;
  // Audit rows and unreadable entries are not counted as notes, so the three counts never overlap.
  size_t notes = 0, auditRows = 0;
  std::string oldest, newest;  // the notes' ts, empty without notes
  std::vector<UnreadableLine> unreadable;
  std::optional<std::string> xdgDataHome;  // set for this user, where hosts miss it
  std::optional<platform::IgnoredDataHome> ignoredDataHome;  // set, but not used
  AutodrainState autodrain;
};

// Fails only when the directory cannot be located or the pending file cannot be streamed. A
// blocked or missing directory is a fact to report, not a failure.
Outcome<StatusFacts> gatherStatus() {
  auto located = locateSharedDirectory();
  if (!located) return std::move(located).error();
  const SharedDirectory& directory = *located;
  StatusFacts facts;
  facts.directory = directory.path;
  facts.blocked = platform::obstacleToMaking(directory.path);
  // A blocked path counts as missing, which keeps the ownership check, the permission check and
  // the streaming below from running on it.
  facts.exists = !facts.blocked && isDirectory(directory.path);
  facts.madeByNotesApp = platform::notesAppMakes(directory.path);
  if (facts.exists) {
    facts.openToOthers = othersCanWrite(directory.path);
    facts.foreign = ownedByAnotherUser(directory.path);
  }
  const inbox::ControlFlags flags = flagsOf(directory);
  facts.disabled = flags.isDisabled();
  facts.paused = flags.isPaused();
  if (facts.exists) {
    // Entries are tallied as they pass and not kept, so memory grows only with the unreadable
    // ones.
    auto streamed = streamPending(
        directory, [&](uint64_t bytes) { facts.pendingBytes = bytes; },
        [&](const PendingEntry& entry) {
          // This test has to come first: an unreadable entry is no whole row, and the last branch
          // dereferences `entry.row`.
          if (entry.isUnreadable()) {
            facts.unreadable.push_back({entry.lineNumber, entry.bytes.size(), entry.torn});
          } else if (entry.isAuditRow()) {
            ++facts.auditRows;
          } else {
            ++facts.notes;
            // Timestamps have the fixed form YYYY-MM-DDTHH:MM:SSZ, so text order is time order:
            // 2024-01-31T23:59:59Z sorts before 2024-02-01T00:00:00Z at the month's last digit.
            // The empty test lets the first note set both ends; without it `oldest` would stay
            // empty, as no string sorts below an empty one.
            if (facts.oldest.empty() || entry.row->ts < facts.oldest) facts.oldest = entry.row->ts;
            if (facts.newest.empty() || entry.row->ts > facts.newest) facts.newest = entry.row->ts;
          }
        });
    // Counts from a broken read would be partial, so the whole status is given up.
    if (!streamed) return std::move(streamed).error();
  }
  facts.xdgDataHome = platform::dataHomeForHosts();
  facts.ignoredDataHome = platform::ignoredDataHome();
  facts.autodrain = autodrainState();
  return facts;
}

// Each top-level key is written whatever the facts are, with null, false, 0 or an empty array
// where there is nothing to tell, so a script need not test for missing keys. Keys stand in
// alphabetical order at each level.
void printStatusJson(const StatusFacts& facts, const Output& output) {
  json::JSONWriter out;
  out.beginObject();
  out.key("audit_rows").integer(static_cast<int64_t>(facts.auditRows));
  out.key("autodrain");
  if (facts.autodrain.notesDirectory) {
    out.beginObject().key("to").string(*facts.autodrain.notesDirectory).key("unit_active");
    // Three answers: true or false for the unit, and null where systemd does not run and there is
    // no unit to ask about.
    facts.autodrain.unitActive ? out.boolean(*facts.autodrain.unitActive) : out.null();
    out.endObject();
  } else {
    out.null();
  }
  out.key("directory").string(facts.directory);
  out.key("directory_exists").boolean(facts.exists);
  out.key("directory_made_by_notes_app").boolean(facts.madeByNotesApp);
  // Here and in the next key the sentence meant for people is reduced to whether there is one.
  out.key("directory_owned_by_another_user").boolean(facts.foreign.has_value());
  out.key("directory_writable_by_others").boolean(facts.openToOthers.has_value());
  out.key("disabled").boolean(facts.disabled);
  out.key("host_env");
  if (facts.xdgDataHome) {
    out.beginObject().key("XDG_DATA_HOME").string(*facts.xdgDataHome).endObject();
  } else {
    out.null();
  }
  out.key("ignored_xdg_data_home");
  if (facts.ignoredDataHome) {
    out.beginObject().key("value").string(facts.ignoredDataHome->value);
    out.key("why").string(ignoredWord(facts.ignoredDataHome->why)).endObject();
  } else {
    out.null();
  }
  out.key("paused").boolean(facts.paused);
  out.key("pending").beginObject();
  out.key("bytes").integer(static_cast<int64_t>(facts.pendingBytes));
  out.key("newest");
  // An empty timestamp means no notes were counted, which scripts see as null and not as an empty
  // string.
  facts.newest.empty() ? out.null() : out.string(facts.newest);
  out.key("notes").integer(static_cast<int64_t>(facts.notes));
  out.key("oldest");
  facts.oldest.empty() ? out.null() : out.string(facts.oldest);
  out.endObject();
  out.key("unreadable_lines").beginArray();
  for (const UnreadableLine& line : facts.unreadable) {
    out.beginObject();
    out.key("bytes").integer(static_cast<int64_t>(line.bytes));
    out.key("line").integer(static_cast<int64_t>(line.lineNumber));
    out.key("torn").boolean(line.torn);
    out.endObject();
  }
  out.endArray();
  out.endObject();
  output.print(out.text());
}

// What the server does with a save, as the status table says it.
std::string serverState(const StatusFacts& facts, const Output& output) {
  // The chain names the strongest obstacle first: a directory that cannot be made, then disabled,
  // then paused.
  std::string server = "saving";
  if (facts.blocked) {
    server = output.warning("failing") + " (every save fails until the shared directory can be made)";
  } else if (facts.disabled) {
    server = output.warning("disabled") + " (turn it back on with `mirrow-inbox enable`)";
  } else if (facts.paused) {
    server = output.warning("paused") + " (go on with `mirrow-inbox resume`)";
  }
  // Disabled hides paused in the chain above, so a server that is both reads "disabled (...); also
  // paused (...)". Otherwise a user who enabled it would be surprised that saves are still
  // refused.
  if (facts.disabled && facts.paused) server += "; also paused (`mirrow-inbox resume`)";
  return server;
}

std::string autodrainText(const AutodrainState& autodrain, const Output& output) {
  if (!autodrain.notesDirectory)
    return "off (`mirrow-inbox autodrain on --to DIR` moves each saved note out by itself)";
  std::string text = "on, to " + displayText(*autodrain.notesDirectory);
  // No value means there is no systemd to ask, while a value of false means the unit exists as a
  // notion here but is not running. A running unit adds nothing to the text.
  if (!autodrain.unitActive) {
    text += " (systemd does not run here: `mirrow-inbox drain --follow --to DIR` does the moving)";
  } else if (!*autodrain.unitActive) {
    text += "; " + output.warning(std::string(kAutodrainUnit) + " is not running") + " (`systemctl --user status " +
            std::string(kAutodrainUnit) + "`)";
  }
  return text;
}

// The lines status prints under the shared directory's path: an
// XDG_DATA_HOME it does not use, what stands in its way or makes it, whose
// it is and whether others may write to it.
std::vector<std::string> directoryWarnings(const StatusFacts& facts, const Output& output) {
  std::vector<std::string> lines;
  if (facts.ignoredDataHome) lines.push_back(output.warning(ignoredSentence(*facts.ignoredDataHome)));
  if (facts.blocked) {
    std::string why = platform::describe(*facts.blocked);
    const std::optional<platform::Obstacle>& found = facts.blocked->found;
    // A device such as /dev/null is not something to move away, so the advice is to change the
    // setting. A symbolic link to a device can be moved and gets the advice below. When `found` is
    // empty, the description stands alone.
    if (found && found->kind == platform::FileKind::kDevice && !found->symbolicLink) {
      why += ": point XDG_DATA_HOME at a folder";
    } else if (found) {
      why += ": move it away, and the next save makes the directory";
    }
    lines.push_back(output.warning(why));
  } else if (!facts.exists && facts.madeByNotesApp) {
    // Shown as a warning because saves fail in this state; the plain missing directory below needs
    // no action, as the first save makes it.
    lines.push_back(output.warning("does not exist yet") +
                    ": the Mirrow notes app makes its group container, and saves fail until then "
                    "(`mirrow-inbox init` makes it now; with XDG_DATA_HOME set the first save makes it)");
  } else if (!facts.exists) {
    lines.push_back("does not exist yet: the first save makes it (`mirrow-inbox init` makes it now)");
  } else if (facts.madeByNotesApp) {
    lines.push_back("the Mirrow notes app's group container (its Settings → MCP pause and enable the server)");
  }
  // These two are filled only for an existing directory, so they never follow a line that says it
  // is blocked or missing.
  if (facts.foreign) lines.push_back(output.warning(*facts.foreign));
  if (facts.openToOthers) lines.push_back(output.warning(*facts.openToOthers));
  return lines;
}

void printStatusText(const StatusFacts& facts, const Output& output) {
  std::vector<std::vector<std::string>> table;
  table.push_back({"shared directory", facts.directory});
  // The empty first cell puts each warning under the directory's path. The strings may be moved
  // from, since the vector is a temporary that lives until the loop ends.
  for (std::string& line : directoryWarnings(facts, output)) table.push_back({"", std::move(line)});
  table.push_back({"server", serverState(facts, output)});
  std::string pendingText =
      plural(facts.notes, "note", "notes") + ", " + humanSize(facts.pendingBytes) + " in the file";
  // Without notes both timestamps are empty and there is no time to convert. The size can still be
  // above zero then, because audit rows and unreadable lines share the file.
  if (facts.notes > 0) pendingText += ", oldest " + localTime(facts.oldest) + ", newest " + localTime(facts.newest);
  table.push_back({"pending", pendingText});
  table.push_back({"audit rows", plural(facts.auditRows, "save", "saves") + " refused while paused"});
  table.push_back({"autodrain", autodrainText(facts.autodrain, output)});
  for (const UnreadableLine& line : facts.unreadable)
    table.push_back({"line " + std::to_string(line.lineNumber),
                     output.warning(unreadableWhy(line.torn)) + ", " + humanSize(line.bytes) +
                         "; `mirrow-inbox drain` keeps it in " + std::string(kSetAsideFileName)});
  output.printTable(table);
  // Printed after the table, as entries to copy into a host's configuration in either of the two
  // formats.
  if (facts.xdgDataHome) {
    output.print("");
    output.print("XDG_DATA_HOME is set to " + *facts.xdgDataHome + ". " +
                 platform::hostsWithoutDataHome(MIRROW_APP_GROUP_SETTING) + ":");
    output.print("  " + jsonEnvEntry(*facts.xdgDataHome) + "      (JSON configurations)");
    output.print("  " + tomlEnvEntry(*facts.xdgDataHome) + "      (TOML configurations)");
  }
}

}  // namespace

// Returns success whenever the facts could be gathered, even if they say that saves fail; a script
// has to read the output to learn that.
Status showStatus(bool json, const Output& output) {
  auto facts = gatherStatus();
  if (!facts) return std::move(facts).error();
  if (json) {
    printStatusJson(*facts, output);
  } else {
    printStatusText(*facts, output);
  }
  return {};
}

// Prints pending notes and unreadable lines in stream order. Audit rows are only counted, so
// `--json` leaves them out altogether.
Status listNotes(bool json, const Output& output) {
  auto directory = ownSharedDirectory();
  if (!directory) return std::move(directory).error();
  const std::string path = *directory / store::kInboxFileName;

  // A terminal gets aligned columns, so its rows are kept to the end; a
  // script gets each row as it is read (never while the lock is held).
  const bool aligned = output.terminal() && !json;
  std::vector<std::vector<std::string>> table;
  const auto addRow = [&](std::vector<std::string> row) {
    if (aligned) {
      table.push_back(std::move(row));
    } else {
      output.printTable({row});
    }
  };
  // `shown` includes unreadable lines, so a file holding nothing but a torn line is not reported
  // as having no notes.
  size_t auditRows = 0, shown = 0;
  auto streamed = streamPending(*directory, [](uint64_t) {}, [&](const PendingEntry& entry) {
    if (entry.isAuditRow()) {
      ++auditRows;
      return;
    }
    ++shown;
    if (entry.isUnreadable()) {
      // Scripts reading --json get rows only; the line is reported aside.
      const std::string where = "line " + std::to_string(entry.lineNumber);
      if (json) {
        output.error(path + ": " + where + ": " + unreadableWhy(entry.torn));
      } else {
        // Keeps the five columns of a note: the id and client cells are empty, and the line number
        // takes the place of the time.
        addRow({"", where,
                output.terminal() ? humanSize(entry.bytes.size()) : std::to_string(entry.bytes.size()), "",
                output.warning(unreadableWhy(entry.torn))});
      }
    } else if (json) {
      // The row goes out as the bytes that were read, without being decoded and written anew.
      output.print(entry.bytes);
    } else {
      const store::InboxRow& row = *entry.row;
      const std::string heading = displayText(noteHeading(row));
      // A script gets the exact byte count and the full heading; a terminal gets a rounded size
      // and a heading cut by `shortened` to 72.
      addRow({shortRowId(row.rowId), localTime(row.ts),
              output.terminal() ? humanSize(row.content.size()) : std::to_string(row.content.size()),
              displayText(row.clientName), output.terminal() ? shortened(heading, 72) : heading});
    }
  });
  // Rows already printed for a script stay printed when the stream fails; the table held back for
  // a terminal is dropped.
  if (!streamed) return streamed;
  if (json) return {};
  if (shown == 0 && output.terminal()) output.print("no notes pending");
  // Holds rows only in the aligned case; otherwise they have gone out one by one.
  output.printTable(table);
  if (auditRows > 0 && output.terminal())
    output.print(output.dim("and " + plural(auditRows, "audit row", "audit rows") + " (saves refused while paused)"));
  return {};
}

// Can be run again without harm: a directory that exists is reported and left as it is.
Status initSharedDirectory(const Output& output) {
  auto directory = locateSharedDirectory();
  if (!directory) return std::move(directory).error();
  const std::string& path = directory->path;
  if (isDirectory(path)) {
    output.print("already there: " + path);
  } else {
    if (auto made = platform::makeSharedContainer(path); !made) return Failure{platform::describe(made.error())};
    output.print("created " + path);
  }
  // Checked for a found directory as well as a new one, and only warned about, so the command
  // still succeeds.
  if (auto openToOthers = othersCanWrite(path)) output.error("warning: " + *openToOthers);
  return {};
}

// Reduces the four switches to two questions: which marker file is meant, and whether it should be
// there. kResume, for instance, gives aboutPause true and set false, so the paused marker is
// removed.
Status flipSwitch(Switch which, const Output& output) {
  auto located = existingSharedDirectory();
  if (!located) return std::move(located).error();
  const SharedDirectory& directory = *located;
  const bool aboutPause = which == Switch::kPause || which == Switch::kResume;
  const bool set = which == Switch::kPause || which == Switch::kDisable;
  const std::string path = directory / (aboutPause ? inbox::kPausedFlagFileName : inbox::kDisabledFlagFileName);
  const inbox::ControlFlags flags = flagsOf(directory);
  // Taken before anything changes, because the later steps compare it with `set` to tell whether
  // there was something to flip.
  const bool wasSet = aboutPause ? flags.isPaused() : flags.isDisabled();
  const char* state = aboutPause ? "paused" : "disabled";

  // Asking for the state that already holds is no failure: resuming a server that is not paused
  // says "not paused; nothing changed" and touches no file.
  if (set == wasSet) {
    output.print(std::string(set ? "already " : "not ") + state + "; nothing changed");
  } else if (set) {
    if (auto made = platform::makeMarkerFile(path); !made) {
      Failure failure = systemFailure(path, "open", made.error());
      // The flag read as unset, yet the name is taken: a symbolic link whose target is missing
      // fits both.
      if (made.error().alreadyThere()) failure.message += " (a symbolic link to nothing; remove it)";
      return failure;
    }
  } else if (auto removed = platform::removeFile(path); !removed) {
    // Only the refusal to unlink a directory leads on to the second attempt; every other error is
    // reported as it stands. The rmdir succeeds only on an empty directory, so one with contents
    // stays and the switch fails.
    if (!removed.error().directory()) return systemFailure(path, "unlink", removed.error());
    // A directory in the marker's place counts as the marker too.
    if (auto gone = platform::removeDirectory(path); !gone) return systemFailure(path, "rmdir", gone.error());
  }
  if (set != wasSet) {
    // The switch must survive a crash as the user saw it flipped.
    if (auto flushed = flushDirectory(directory.path); !flushed) return flushed;
    // The messages come after the flush, so success is not announced for a change that could still
    // be lost. When the flush fails, the marker has already been changed.
    switch (which) {
      case Switch::kPause:
        output.print("paused: the server refuses saves from its next call on (undo with `mirrow-inbox resume`)");
        output.print("each refused save is still written whole, as an audit row that `mirrow-inbox drain` sets aside "
                     "in " + std::string(kSetAsideFileName));
        break;
      case Switch::kResume:
        output.print("resumed: the server saves again from its next call on");
        break;
      case Switch::kDisable:
        output.print("disabled: the server refuses every call from its next one on (undo with `mirrow-inbox enable`)");
        break;
      case Switch::kEnable:
        output.print("enabled: the server takes calls again from its next one on");
        break;
    }
  }
  // The two markers are independent, so lifting one does not lift the other. This is said even
  // when nothing was flipped, since the user still expects a working server.
  if (which == Switch::kResume && flags.isDisabled())
    output.print("note: the server is still disabled; `mirrow-inbox enable` turns it back on");
  if (which == Switch::kEnable && flags.isPaused())
    output.print("note: the server is still paused; `mirrow-inbox resume` lets it save again");
  return {};
}

}  // namespace cli
