// The SharedContainer: the directory shared with the Mirrow notes app,
// $XDG_DATA_HOME/<group>, else $HOME/.local/share/<group> (on macOS
// $HOME/Library/Group Containers/<group>, on Windows
// %LOCALAPPDATA%\<group>), else none, and its making: nothing makes it
// before the first save does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/directories.h"
#include "platform/result.h"

namespace platform {

// The shared directory from the two values (either may be null):
// $XDG_DATA_HOME/<group> when set, non-empty and absolute; else
// $HOME/.local/share/<group> under the same conditions (on macOS
// $HOME/Library/Group Containers/<group>; on Windows,
// <home>\<group> with the local application data folder as home); else
// nothing.
std::optional<std::string> sharedContainerFrom(const char* xdgDataHome, const char* home,
                                               std::string_view group);

// `name` inside `directory`: the one way paths are joined.
std::string joinPath(std::string_view directory, std::string_view name);

// Where Linux and macOS keep the shared directory under the home directory:
// the data folder of the XDG layout, and the app-group containers, where the
// container lookup puts a group's folder for a process without a sandbox.
inline constexpr std::string_view kLinuxDataUnderHome = ".local/share";
inline constexpr std::string_view kMacosDataUnderHome = "Library/Group Containers";

// The rule of both: $XDG_DATA_HOME/<group> when set, non-empty and absolute;
// else $HOME/<dataUnderHome>/<group> under the same conditions; else nothing.
// sharedContainerFrom on each is this with its own folder.
std::optional<std::string> sharedContainerFrom(const char* xdgDataHome, const char* home, std::string_view group,
                                               std::string_view dataUnderHome);

// The same from the process environment and the MIRROW_APP_GROUP build
// setting, looked up afresh on every call.
std::optional<std::string> sharedContainer();

// Whether the notes app, not the first save, makes the shared directory at
// `path`: on macOS, a folder of the app-group containers
// ($HOME/Library/Group Containers/<group>), which the system makes for the
// notes app, and where the user switches the server in its settings; on
// Linux and Windows, and for a folder under any other XDG_DATA_HOME, never.
bool notesAppMakes(std::string_view path);

// Why an XDG_DATA_HOME that is set does not decide the directory: it is
// empty; it is in quotes, which then are part of the value (cmd's `set
// XDG_DATA_HOME="C:\x"` keeps them); or it is no absolute path.
enum class DataHomeIgnored { kEmpty, kQuoted, kRelative };
struct IgnoredDataHome {
  std::string value;
  DataHomeIgnored why;
};

// The XDG_DATA_HOME that is set but not used, and why, looked up afresh;
// nothing when it is unset or decides the directory.
std::optional<IgnoredDataHome> ignoredDataHome();

// Why `value`, set but not used, is not used (the same on every system).
DataHomeIgnored whyIgnored(std::string_view value);

// How the user's words name the places looked at, for help texts and
// failures: the variable that decides ("$XDG_DATA_HOME", on Windows
// "%XDG_DATA_HOME%"), the folder used without it ("~/.local/share", on
// macOS "~/Library/Group Containers", on Windows "%LOCALAPPDATA%"), and why
// neither gives a directory.
extern const std::string_view kDataHomeVariable;
extern const std::string_view kDefaultDataHome;
extern const std::string_view kNoSharedContainer;

// The XDG_DATA_HOME that decides the directory when it differs from what a
// host's server would find without it, by HOME alone: hosts pass the server
// only a few variables, so it must be set in the host's entry. Nothing when
// it is unset, not absolute, or leads where HOME leads too.
std::optional<std::string> dataHomeForHosts();
// Why and where to give that XDG_DATA_HOME, for the hint after "XDG_DATA_HOME
// is set to DIR." (before the entries to copy): hosts start the server
// without it; on Windows it then saves in %LOCALAPPDATA%\<group>, and the
// bundle takes it as its Data folder setting.
std::string hostsWithoutDataHome(std::string_view group);

// How the directories made here are kept from other users, for help texts:
// "mode 0700"; on Windows, the permissions of the folder they are made in.
extern const std::string_view kSharedContainerAccess;

// Makes the shared directory at `path` when it is missing, and its missing
// parents, each private to the user (0700); the save and `mirrow-inbox init`
// both make it this way. A symbolic link to a directory is followed (people
// keep the folder in a synced place); a file or a link to nothing at `path`
// is reported, never replaced.
Result<void, MakeDirectoriesFailure> makeSharedContainer(const std::string& path);

}  // namespace platform
