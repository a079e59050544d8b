// What wakes the commands that keep running (`watch`, `drain --follow`): a
// change of the pending file in the shared directory (the file is created,
// emptied, replaced and removed), and the requests to stop, taken as events
// so that the command ends cleanly between two of its steps
// (platform::DirectoryEvents), in mirrow-inbox's words.
#pragma once

#include "cli/output.h"
#include "cli/shared_directory.h"
#include "platform/directory_events.h"

namespace cli {

class InboxEvents {
 public:
  // Takes the stop requests and starts watching; a change from here on is
  // never missed, so the caller looks at the file after this, not before.
  static Outcome<InboxEvents> open(const SharedDirectory& directory);

  // kChanged: the pending file may have changed (or events were lost);
  // kStopped: a request to stop arrived; kGone: the shared directory was
  // removed or moved away.
  using Event = platform::DirectoryEvents::Event;
  // Waits for the next event; fails when the directory cannot be waited on.
  // After kGone it waits for the shared directory to be made again (by the
  // next save, or `mirrow-inbox init`), watches it and says kChanged.
  Outcome<Event> next();

  // What kGone means, in words.
  Failure goneFailure() const;

 private:
  InboxEvents(SharedDirectory directory, platform::DirectoryEvents events)
      : directory_(std::move(directory)), events_(std::move(events)) {}

  SharedDirectory directory_;
  platform::DirectoryEvents events_;
};

}  // namespace cli
