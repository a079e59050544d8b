// What a test does when this machine cannot give it what it needs (strace
// that may trace, a PID namespace, a device node, a user to drop root to):
// it skips on a developer's machine, and fails in CI (CI=true), where a skip
// would hide the very faults the test is there to catch.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace testing_support {

inline bool runningInCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace testing_support

// Ends the test: a failure in CI, a skip elsewhere. `why` is streamed.
#define SKIP_OUTSIDE_CI(why)                                                     \
  do {                                                                           \
    if (testing_support::runningInCI()) {                                        \
      FAIL() << "cannot run here, and CI must run it: " << why;                  \
    } else {                                                                     \
      GTEST_SKIP() << why;                                                       \
    }                                                                            \
  } while (0)
