// InboxStore: the durable, locked append of one InboxRow line to
// inbox-pending.jsonl in the shared directory, which the notes app reads and
// drains under the same flock.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/directories.h"
#include "platform/result.h"
#include "platform/services.h"
#include "platform/shared_container.h"
#include "platform/system_error.h"

namespace store {

// Why an append failed: the step that failed and, for a system call, its
// error. The tool turns it into the error its host sees.
struct StoreFailure {
  enum class Step {
    kNoContainer,     // no shared directory; nothing was attempted
    kMakeDirectory,   // the shared directory was missing and could not be made, or is no directory
    kEncode,          // the row could not be built
    kOpen,            // opening, creating or locking the file
    kFstat,           // asking the open file's type
    kNotRegularFile,  // the path names something else than a file
    kNotOwned,        // the file belongs to another user (answered as kNotRegularFile)
    kLockTimedOut,    // another process held the lock longer than a save waits
    kRead,            // reading the end of the file
    kWrite,           // writing the row, or cutting a torn one
    kShortWrite,      // a write took none of the row and named no error (what went in was taken back)
    kFlush,           // flushing the file or its directory to the disk
  };
  // A constructor, not an aggregate: GCC 12 at -O3 warns falsely
  // (-Wmaybe-uninitialized) on tables of aggregates with an optional member.
  StoreFailure(Step step, std::optional<platform::SystemError> error = std::nullopt,
               std::optional<platform::MakeDirectoriesFailure> directory = std::nullopt)
      : step(step), error(error), directory(std::move(directory)) {}
  Step step;
  std::optional<platform::SystemError> error;  // the failing call's; none for the steps without a call
  std::optional<platform::MakeDirectoriesFailure> directory;  // kMakeDirectory: what stands in the way
  friend bool operator==(const StoreFailure&, const StoreFailure&) = default;
};

using AppendResult = platform::Result<std::string /* the row's ts */, StoreFailure>;

// The file's name inside the shared directory.
inline constexpr std::string_view kInboxFileName = "inbox-pending.jsonl";

// How long a save waits for the lock another process holds on the file (the
// notes app or mirrow-inbox reading or emptying it): well below the minute
// after which hosts give up on a request, and far above the time any of them
// holds it for its I/O.
inline constexpr std::chrono::milliseconds kLockWait{10'000};

class InboxStore {
 public:
  // `log` hears what an append mends or cannot do without failing: a torn
  // row cut from the end of the file, a directory that could not be flushed.
  explicit InboxStore(platform::ContainerLookup locateContainer = platform::sharedContainer,
                      platform::WallClock now = std::chrono::system_clock::now,
                      platform::Log log = [](std::string_view) {},
                      std::chrono::milliseconds lockWait = kLockWait);

  // Appends one row and flushes it to the medium before returning its ts.
  // A torn row at the end of the file (one without its LF, left by a writer
  // that died) is cut off first: under the lock it can never be a row that
  // was acknowledged.
  // `content` is moved into the row: pass it with std::move to spare a copy.
  // Keeps no state between calls: every call looks the directory up, opens,
  // locks, writes, flushes, unlocks and closes. Waits at most `lockWait`
  // while another process holds the file's flock, then fails having written
  // nothing. Writes only into a regular file owned by this process's user.
  // Makes the shared directory first, with its parents, when it is missing,
  // unless the notes app makes it (platform::notesAppMakes).
  AppendResult append(std::string content, const std::optional<std::string>& title,
                      std::string_view clientName, std::string_view clientVersion,
                      std::string_view status);

 private:
  platform::ContainerLookup locateContainer_;
  platform::WallClock now_;
  platform::Log log_;
  std::chrono::milliseconds lockWait_;
};

}  // namespace store
