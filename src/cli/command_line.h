// The command line of mirrow-inbox: a table of subcommands (name, help, the
// options they take, the handler that runs them), parsed with CLI11, and the
// one place where a run's outcome becomes its exit status.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Exit statuses: 0 done, 1 failed, 2 a usage error.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Parses the arguments (UTF-8, the program's name first) and runs the
// subcommand; the exit status.
int runCommandLine(const std::vector<std::string>& arguments);

}  // namespace cli
