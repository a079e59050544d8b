// Write-behind for a long append: the written part of a file is sent to the
// disk as it grows, one stretch at a time, so that the final fsync has
// little left to write, and so has every other fsync on the same file
// system that the journal queues behind this file's data (a save's).
#pragma once

#include <sys/types.h>

namespace platform {

class WriteBehind {
 public:
  // `start` is where the appends begin (the file's size before them).
  explicit WriteBehind(off_t start) : started_(start), waited_(start) {}

  // Call after each append, with the file's new end. Once a stretch has
  // grown past the step, starts writing it and waits for the stretch before
  // it: at most two stretches are ever in flight or dirty. Failures are left
  // for the final fsync to report.
  void appended(int fd, off_t end);

  static constexpr off_t kStep = 8 << 20;

 private:
  off_t started_;  // writing has been started up to here
  off_t waited_;   // and is done up to here
};

}  // namespace platform
