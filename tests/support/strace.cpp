/*
 * Probes strace by running it through runProgram, and builds the sanitizer setting for traced
 * programs.
 */
#include "support/strace.h"

#include <cstdlib>

#include "support/server_process.h"

namespace testing_support {

std::optional<std::string> whyStraceCannotTrace() {
  if (runProgram({"strace", "-V"}, {}).exitStatus() != 0) return "strace is not installed (scripts/setup installs it)";
  // A first traced run tells whether this machine lets strace trace.
  if (runProgram({"strace", "-f", "-qq", "-o", "/dev/null", "true"}, {}).exitStatus() != 0)
    return "strace cannot trace processes here";
  return std::nullopt;
}

std::string asanOptionsForTracing() {
  const char* settings = ::getenv("ASAN_OPTIONS");
  // The leak setting goes last so that it overrides an earlier one: "detect_leaks=1" becomes
  // "ASAN_OPTIONS=detect_leaks=1:detect_leaks=0".
  return settings && *settings ? std::string("ASAN_OPTIONS=") + settings + ":detect_leaks=0"
                               : "ASAN_OPTIONS=detect_leaks=0";
}

}  // namespace testing_support
