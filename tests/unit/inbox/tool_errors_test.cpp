// The store's failures as the host hears them: each step with its code and
// message, the system's text for the errno after the step's name.
#include "inbox/tool_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace inbox::errors {
namespace {

using platform::SystemError;
using Step = store::StoreFailure::Step;

// Every row is checked three ways: the code, the message for the host and the log line. The
// expected log line is built from the row's own values and not from the refusal, so a wrong code
// or message cannot hide by appearing in both places.
TEST(StoreFailed, EachStepHasItsCodeMessageAndLogLine) {
  struct Case {
    store::StoreFailure failure;
    int64_t code;
    std::string message;
  };
  // Only a missing container has the code -32001; every other step shares -32005 and is told apart
  // by its message. The two kMakeDirectory rows cover both ways that step fails: an obstacle found
  // at the path, which has no errno and is described by its kind, and a failed call, given as
  // path, call name and system text. Steps without an errno, such as kEncode and kShortWrite, end
  // after their own words. kNotOwned gives the host the same message as kNotRegularFile.
  const Case cases[] = {
      {{Step::kNoContainer}, -32001, "entitlement_unavailable: containerURL nil"},
      {{Step::kMakeDirectory, std::nullopt,
        platform::MakeDirectoriesFailure{.path = "/m", .found = platform::Obstacle{platform::FileKind::kRegularFile}}},
       -32005, "store_write_failed: /m is a regular file, not a directory"},
      {{Step::kMakeDirectory, SystemError(EACCES),
        platform::MakeDirectoriesFailure{"/m", "mkdir", SystemError(EACCES)}},
       -32005, "store_write_failed: /m: mkdir: Permission denied"},
      {{Step::kEncode}, -32005, "store_write_failed: encode"},
      {{Step::kOpen, SystemError(ENOENT)}, -32005, "store_write_failed: open: No such file or directory"},
      {{Step::kFstat, SystemError(EIO)}, -32005, "store_write_failed: fstat: Input/output error"},
      {{Step::kNotRegularFile}, -32005, "store_write_failed: not a regular file"},
      {{Step::kRead, SystemError(EIO)}, -32005, "store_write_failed: read: Input/output error"},
      {{Step::kWrite, SystemError(ENOSPC)}, -32005, "store_write_failed: write: No space left on device"},
      {{Step::kShortWrite}, -32005, "store_write_failed: short write"},
      {{Step::kFlush, SystemError(EIO)}, -32005, "store_write_failed: F_FULLFSYNC: Input/output error"},
      {{Step::kNotOwned}, -32005, "store_write_failed: not a regular file"},
      {{Step::kLockTimedOut}, -32005,
       "store_write_failed: open: the lock on inbox-pending.jsonl is still held by another process after 10 s"},
  };
  for (const Case& c : cases) {
    const Refusal refusal = storeFailed(c.failure);
    // The message is printed with the code because nearly all rows share one code, which would not
    // show the row that failed.
    EXPECT_EQ(refusal.error.code, c.code) << c.message;
    EXPECT_EQ(refusal.error.message, c.message);
    // The log says why another user's file is refused.
    const std::string why = c.failure.step == Step::kNotOwned ? " (inbox-pending.jsonl is owned by another user)" : "";
    // The suffix is expected in the log line alone; the message comparison above is exact, so
    // ownership reaching the host would fail there.
    EXPECT_EQ(refusal.logLine, "append failed: code=" + std::to_string(c.code) + " msg=" + c.message + why);
  }
}

}  // namespace
}  // namespace inbox::errors
