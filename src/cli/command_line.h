// The command line of mirrow-inbox, defined with CLI11: the subcommands,
// their options and help texts, and the exit status of a run.
#pragma once

namespace cli {

// Exit statuses: 0 done, 1 failed, 2 a usage error.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Parses the arguments and runs the subcommand; the exit status.
int runCommandLine(int argc, char** argv);

}  // namespace cli
