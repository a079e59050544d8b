// The parent watchdog: the server never outlives the host that started it.
#pragma once

namespace app {

// Ends the process at once when the parent is already gone; otherwise
// returns with the parent watched, and ends the process when it exits.
void startParentWatchdog();

}  // namespace app
