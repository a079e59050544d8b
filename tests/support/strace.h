// Running a program under strace, to inject faults that cannot be made for
// real (a failing fsync, an interrupted write): whether strace can trace
// here, and the sanitizer settings a traced program runs with.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// Why strace cannot trace a process on this machine (not installed, or not
// allowed to trace), for a test to skip with; nothing when it can.
std::optional<std::string> whyStraceCannotTrace();

// "ASAN_OPTIONS=" and the test's own settings with leak detection off:
// LeakSanitizer cannot run in a traced process.
std::string asanOptionsForTracing();

}  // namespace testing_support
