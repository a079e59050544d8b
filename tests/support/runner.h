// The programs under test as the process tests start them: the built Linux
// programs, or others named in the environment and started through a runner
// (MIRROW_TEST_RUNNER="wine" with MIRROW_TEST_SERVER and MIRROW_TEST_INBOX
// naming the Windows programs), and the words that differ under that runner.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Whether the programs run through a runner (Wine) rather than as built here.
bool underRunner();

// The command that starts `program` (one built for the runner's system)
// with `arguments`: the runner's words, the program, then the arguments.
std::vector<std::string> runnerCommand(const std::string& program, const std::vector<std::string>& arguments);

// The command that starts the server (or mirrow-inbox) under test with
// `arguments`.
std::vector<std::string> serverCommand(const std::vector<std::string>& arguments = {});
std::vector<std::string> inboxCommand(const std::vector<std::string>& arguments = {});

// Why mirrow-inbox cannot be run here (a runner without MIRROW_TEST_INBOX);
// nothing when it can.
std::optional<std::string> whyNoInboxProgram();

// A path of this machine as the program under test spells it: the path
// itself, or under Wine its form on drive Z:, which Wine maps to the root
// ("/tmp/x/y" is "Z:\tmp\x\y"), as `winepath -w` gives it.
std::string programPath(const std::string& path);

// The signal that asks a program under test to stop, as a service manager
// asks: SIGTERM; under Wine SIGINT, which reaches a Windows program as the
// console's Ctrl-C (Wine ends it outright on SIGTERM, as TerminateProcess).
int stopSignal();

// The log line that follows the start line: the server watches the test
// that started it, or, started by Wine from outside any Windows process,
// has no parent process to watch.
std::string parentWatchLine(long parentPid);

}  // namespace testing_support

// Ends the test as skipped under a runner: it needs a facility of Linux
// (`needs` says which and is streamed).
#define SKIP_UNDER_RUNNER(needs)                                           \
  do {                                                                     \
    if (testing_support::underRunner()) GTEST_SKIP() << "needs " << needs; \
  } while (0)
