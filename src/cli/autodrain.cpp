#include "cli/autodrain.h"

#include <filesystem>

#include "cli/file_io.h"
#include "cli/shared_directory.h"
#include "platform/file_system.h"
#include "platform/service_manager.h"
#include "platform/shared_container.h"

namespace cli {

namespace {

constexpr std::string_view kNotesDirectoryKey = "MIRROW_NOTES_DIR";

// `value` as a double-quoted value of a systemd environment file, in which
// a backslash takes away the meaning of " \ ` and $.
std::string environmentFileValue(std::string_view value) {
  std::string quotedValue = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\' || c == '`' || c == '$') quotedValue.push_back('\\');
    quotedValue.push_back(c);
  }
  return quotedValue + "\"";
}

// Writes `text` as the file at `path`, whole or not at all, private to the
// user.
Status writeSetting(const std::string& path, std::string_view text) {
  const std::string directory = parentDirectory(path);
  if (auto made = makeDirectories(directory, 0700); !made) return made;
  // Written whole, so the unit never reads half a setting.
  return replaceFileWhole(path, text, 0600);
}

// The notes folder of the setting at `path`, nothing when there is none.
Outcome<std::optional<std::string>> readSetting(const std::string& path) {
  auto setting = platform::openToRead(path, platform::Links::kFollow);
  if (!setting) {
    if (setting.error().nothingThere()) return std::optional<std::string>();
    return systemFailure(path, "open", setting.error());
  }
  auto text = readWhole(*setting, path, 64 * 1024);
  if (!text) return std::move(text).error();
  return notesDirectoryIn(*text);
}

}  // namespace

Outcome<std::string> autodrainSettingPath() {
  const std::optional<std::string> config = platform::userConfigDirectory();
  if (config) return platform::joinPath(platform::joinPath(*config, "mirrow"), "autodrain.env");
  return Failure{"no configuration directory: " + std::string(platform::kNoUserConfigDirectory)};
}

std::string autodrainSettingText(std::string_view notesDirectory, std::optional<std::string_view> xdgDataHome) {
  std::string text = "# Written by `mirrow-inbox autodrain on`; mirrow-autodrain.service reads it.\n";
  text.append(kNotesDirectoryKey).append("=").append(environmentFileValue(notesDirectory)).append("\n");
  if (xdgDataHome) text.append("XDG_DATA_HOME=").append(environmentFileValue(*xdgDataHome)).append("\n");
  return text;
}

std::optional<std::string> notesDirectoryIn(std::string_view settingText) {
  for (size_t start = 0; start < settingText.size();) {
    size_t end = settingText.find('\n', start);
    if (end == std::string_view::npos) end = settingText.size();
    std::string_view line = settingText.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(kNotesDirectoryKey) || line.substr(kNotesDirectoryKey.size()).substr(0, 2) != "=\"")
      continue;
    line.remove_prefix(kNotesDirectoryKey.size() + 2);
    std::string value;
    for (size_t at = 0; at < line.size(); ++at) {
      if (line[at] == '"') return value;
      if (line[at] == '\\' && at + 1 < line.size()) ++at;
      value.push_back(line[at]);
    }
  }
  return std::nullopt;
}

AutodrainState autodrainState() {
  AutodrainState state;
  if (auto path = autodrainSettingPath()) {
    if (auto setting = readSetting(*path)) state.notesDirectory = *setting;
  }
  if (platform::userServiceManagerRuns())
    state.unitActive = platform::serviceManager({"is-active", "--quiet", kAutodrainUnit}, /*quiet=*/true);
  return state;
}

std::optional<std::string> unusableNotesDirectory(std::string_view directory) {
  for (const char c : directory)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "the folder's path holds a control character: " + displayText(directory);
  return std::nullopt;
}

Status autodrainOn(const std::string& directory, const Output& output) {
  // The unit runs in another working directory.
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(directory, error).lexically_normal();
  if (error) return systemFailure(directory, "getcwd", platform::SystemError(error.value()));
  // Without a separator at the end ("/notes/" is "/notes"; a root keeps its
  // own): between cmd's double quotes, a backslash before the closing one
  // would escape it.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  const std::string absolute = folder.string();
  auto settingPath = autodrainSettingPath();
  if (!settingPath) return std::move(settingPath).error();
  if (auto located = existingSharedDirectory(); !located) return std::move(located).error();
  if (!platform::userServiceManagerRuns()) {
    // Nothing is kept: a setting no unit reads would have `status` say on.
    // Pasted into a shell as it is: the folder is the one word that may need
    // quoting.
    return Failure("autodrain stays off: " + platform::noUserServiceManagerToRun(kAutodrainUnit) +
                   ".\nStart the follower yourself instead (from your session's autostart, say); it runs until "
                   "stopped:\n  mirrow-inbox drain --follow --to " +
                   platform::shellWord(absolute));
  }
  if (auto written = writeSetting(*settingPath, autodrainSettingText(absolute, platform::dataHomeForHosts())); !written)
    return written;

  // The unit may have been installed since the manager last looked; a
  // running follower is restarted to take the new folder.
  const std::string unit(kAutodrainUnit);
  if (!platform::serviceManager({"daemon-reload"}) || !platform::serviceManager({"enable", unit}) ||
      !platform::serviceManager({"restart", unit})) {
    Failure failure{"could not start " + unit + " (see the message above, and `systemctl --user status " + unit +
                    "`)"};
    failure.aftermath.push_back("the folder is kept in " + *settingPath);
    return failure;
  }
  output.print("autodrain on: each note saved from now on is moved to " + absolute + " (" + unit +
               " enabled and started)");
  return {};
}

Status autodrainOff(const Output& output) {
  auto settingPath = autodrainSettingPath();
  if (!settingPath) return std::move(settingPath).error();
  const std::string unit(kAutodrainUnit);
  // The follower is stopped before its setting goes.
  const bool managed = platform::userServiceManagerRuns();
  if (managed && !platform::serviceManager({"disable", "--now", unit}))
    return Failure{"could not stop " + unit + " (see the message above)"};
  if (auto removed = platform::removeFile(*settingPath); !removed) {
    if (!removed.error().nothingThere()) return systemFailure(*settingPath, "unlink", removed.error());
    output.print("autodrain already off; nothing changed");
    return {};
  }
  if (auto flushed = flushDirectory(parentDirectory(*settingPath)); !flushed) return flushed;
  output.print(managed ? "autodrain off: " + unit + " stopped and disabled; notes stay pending until drained"
                             : "autodrain off; stop a follower you started yourself (Ctrl-C, or kill it)");
  return {};
}

}  // namespace cli
