/*
 * Builds the commands, paths, stop signal and expected log line that process tests use, from
 * environment variables. Whether a runner is in use depends on one thing: MIRROW_TEST_RUNNER
 * holding at least one word. The variables are read again on every call, so a change to them takes
 * effect at the next one. The server and inbox commands pick their program, then leave it to
 * runnerCommand to put the runner's words in front.
 */
#include "support/runner.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace testing_support {

namespace {

// Unset and empty variables look the same to callers, which test only with empty().
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The runner's words, split at spaces ("wine", or "env A=b wine").
std::vector<std::string> runnerWords() {
  std::vector<std::string> words;
  std::istringstream runner(variable("MIRROW_TEST_RUNNER"));
  for (std::string word; runner >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::vector<std::string> runnerCommand(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = runnerWords();
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

bool underRunner() { return !runnerWords().empty(); }

std::vector<std::string> serverCommand(const std::vector<std::string>& arguments) {
  const std::string given = variable("MIRROW_TEST_SERVER");
  return runnerCommand(given.empty() ? MIRROW_BINARY : given, arguments);
}

std::vector<std::string> inboxCommand(const std::vector<std::string>& arguments) {
  const std::string given = variable("MIRROW_TEST_INBOX");
  return runnerCommand(given.empty() ? MIRROW_INBOX_BINARY : given, arguments);
}

std::optional<std::string> whyNoInboxProgram() {
  // Without this variable inboxCommand would hand the runner MIRROW_INBOX_BINARY, the program
  // built for this system.
  if (underRunner() && variable("MIRROW_TEST_INBOX").empty())
    return "a mirrow-inbox for the runner (MIRROW_TEST_INBOX)";
  return std::nullopt;
}

std::string programPath(const std::string& path) {
  // Relative paths and bare names pass through unchanged even under a runner.
  if (!underRunner() || !path.starts_with('/')) return path;
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

int stopSignal() { return underRunner() ? SIGINT : SIGTERM; }

std::string parentWatchLine(long parentPid) {
  return underRunner() ? "no parent process to watch" : "watching parent pid " + std::to_string(parentPid);
}

}  // namespace testing_support
