/*
 * Wraps platform::DirectoryEvents for the pending file and turns its failures into messages naming
 * the directory or the call.
 */
#include "cli/inbox_events.h"

#include "store/inbox_store.h"

namespace cli {

namespace {

// A failure on the directory reports its path and the call; any other puts the call where the path
// would stand, with no operation.
Failure watchFailure(const SharedDirectory& directory, const platform::DirectoryEventsFailure& failure) {
  return systemFailure(failure.onDirectory ? directory.path : failure.call, failure.onDirectory ? failure.call : "",
                       failure.error);
}

}  // namespace

Outcome<InboxEvents> InboxEvents::open(const SharedDirectory& directory) {
  auto events = platform::DirectoryEvents::open(directory.path, std::string(store::kInboxFileName));
  if (!events) return watchFailure(directory, events.error());
  return InboxEvents(directory, std::move(*events));
}

Outcome<InboxEvents::Event> InboxEvents::next() {
  auto next = events_.next();
  if (!next) return watchFailure(directory_, next.error());
  return *next;
}

Failure InboxEvents::goneFailure() const {
  return Failure{directory_.path + ": the shared directory was removed or moved"};
}

}  // namespace cli
