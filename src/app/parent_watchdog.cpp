#include "app/parent_watchdog.h"

namespace app {

void startParentWatchdog() {}

}  // namespace app
