// `mirrow-inbox watch`: prints each note as the server saves it, until
// interrupted. Woken by inotify on the shared directory; reads the pending
// file a chunk at a time, each under the shared lock, so only whole rows are
// ever shown and a save never waits for more than a chunk; follows the file
// when it is drained (emptied) or replaced by another.
#pragma once

#include "cli/output.h"

namespace cli {

// Done when stopped by SIGINT, SIGTERM or SIGHUP; a failure when the
// directory cannot be watched or goes away.
Status watchNotes(bool json, const Output& output);

}  // namespace cli
