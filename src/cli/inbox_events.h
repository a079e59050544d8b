// What wakes the commands that keep running (`watch`, `drain --follow`): a
// change of the pending file in the shared directory, seen through inotify
// on the directory (the file is created, emptied, replaced and removed), and
// the stop signals SIGINT, SIGTERM and SIGHUP, taken as events so that the
// command ends cleanly between two of its steps.
#pragma once

#include "cli/output.h"
#include "cli/shared_directory.h"
#include "platform/unique_fd.h"

namespace cli {

class InboxEvents {
 public:
  // Blocks the stop signals and starts watching; a change from here on is
  // never missed, so the caller looks at the file after this, not before.
  static Outcome<InboxEvents> open(const SharedDirectory& directory);

  enum class Event {
    kChanged,  // the pending file may have changed (or events were lost)
    kStopped,  // a stop signal arrived
  };
  // Waits for the next event. Fails when the shared directory is removed
  // or moved, or cannot be waited on.
  Outcome<Event> next();

 private:
  InboxEvents(SharedDirectory directory) : directory_(std::move(directory)) {}

  SharedDirectory directory_;
  platform::UniqueFd signals_;
  platform::UniqueFd inotify_;
};

}  // namespace cli
