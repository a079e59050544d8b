// Automatic collection: `mirrow-inbox autodrain on --to DIR` keeps the notes
// folder in $XDG_CONFIG_HOME/mirrow/autodrain.env, the environment file that
// the systemd user unit mirrow-autodrain.service reads to run
// `mirrow-inbox drain --follow --to DIR`, and enables and starts that unit
// through `systemctl --user` where a systemd user manager runs; where none
// does, it keeps nothing and fails, saying how to start the follower instead.
// `off` undoes both; `status` shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/output.h"

namespace cli {

inline constexpr std::string_view kAutodrainUnit = "mirrow-autodrain.service";

// The environment file's path, or a failure when neither XDG_CONFIG_HOME
// nor HOME gives an absolute path.
Outcome<std::string> autodrainSettingPath();

// The text of the environment file for the notes folder and, when the
// shared directory is found through a non-default XDG_DATA_HOME, that too
// (the unit runs without the shell's environment).
std::string autodrainSettingText(std::string_view notesDirectory, std::optional<std::string_view> xdgDataHome);

// The notes folder named in the text of an environment file, nothing when
// it names none.
std::optional<std::string> notesDirectoryIn(std::string_view settingText);

// What `status` shows: the folder when autodrain is on (nothing when off),
// and whether the unit is running where systemd runs.
struct AutodrainState {
  std::optional<std::string> notesDirectory;
  std::optional<bool> unitActive;  // nothing where no systemd user manager runs
};
AutodrainState autodrainState();

// Why `directory` cannot be given to the unit (a control character in its
// path), or nothing.
std::optional<std::string> unusableNotesDirectory(std::string_view directory);

Status autodrainOn(const std::string& directory, const Output& output);
Status autodrainOff(const Output& output);

}  // namespace cli
