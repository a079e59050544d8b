// The user's service manager, which keeps a program running in the
// background (systemd's user manager, driven through `systemctl --user`; none
// on Windows), the configuration directory it reads settings from, and how
// a command is written for the user to paste into the system's shell.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether a user service manager runs for this user here: systemd may run
// without one (in a container, under su or sudo); Windows has none.
bool userServiceManagerRuns();
// What to tell the user when none does, for running `service`: "no systemd
// user manager runs here to start mirrow-autodrain.service"; on Windows,
// which has no services of the user's own to name, "Windows has no user
// service manager to keep it running".
std::string noUserServiceManagerToRun(std::string_view service);
// How `mirrow-inbox autodrain on` keeps its follower running, in its help's
// words: "through the systemd user unit"; on Windows, by the user.
extern const std::string_view kKeptRunningThrough;

// Runs the service manager's command with `arguments` (`systemctl --user
// ARGUMENTS...`) and tells whether it succeeded; its own messages reach the
// user unless `quiet`. False where there is none.
bool serviceManager(std::initializer_list<std::string_view> arguments, bool quiet = false);

// The user's configuration directory, whose settings the service manager
// reads (systemd's %E): $XDG_CONFIG_HOME, else ~/.config; on Windows the
// same variable, else the roaming application data folder. Nothing when
// neither gives an absolute path.
std::optional<std::string> userConfigDirectory();
// Why there is none, for the user.
extern const std::string_view kNoUserConfigDirectory;

// `argument` as one word of a command line pasted into the system's shell
// (a POSIX shell; cmd or PowerShell on Windows), quoted only when it needs to be.
std::string shellWord(std::string_view argument);

}  // namespace platform
