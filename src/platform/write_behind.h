// Write-behind for a long append: the written part of a file is sent to the
// disk as it grows, one stretch at a time, so that the final fsync has
// little left to write, and so has every other fsync on the same file
// system that the journal queues behind this file's data (a save's). On
// Windows the system's lazy writer already does this, and appended() does
// nothing.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace platform {

class WriteBehind {
 public:
  // `start` is where the appends begin (the file's size before them).
  explicit WriteBehind(std::int64_t start) : started_(start), waited_(start) {}

  // Call after each append, with the file's new end. Once a stretch has
  // grown past the step, starts writing it and waits for the stretch before
  // it: at most two stretches are ever in flight or dirty. Failures are left
  // for the final fsync to report.
  void appended(FileRef file, std::int64_t end);

  static constexpr std::int64_t kStep = 8 << 20;

 private:
  std::int64_t started_;  // writing has been started up to here
  std::int64_t waited_;   // and is done up to here
};

}  // namespace platform
