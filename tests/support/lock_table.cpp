/*
 * Scans /proc/locks for a blocked flock request, once or about every millisecond until a limit.
 */
#include "support/lock_table.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/files.h"

namespace testing_support {

bool lockWaiterSeen(pid_t waiter, ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  // The colon keeps inode 34 from matching a device field that ends in ":1234".
  const std::string inodeSuffix = cat({":", std::to_string(inode)});
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string id, arrow, kind, advisory, access, pid, device;
    fields >> id >> arrow >> kind >> advisory >> access >> pid >> device;
    // A waiter's line has "->" after its id, as in "1: -> FLOCK ADVISORY WRITE 4242 08:01:1234"; a
    // holder's line has no arrow.
    if (arrow != "->" || kind != "FLOCK" || pid != std::to_string(waiter)) continue;
    if (device.size() >= inodeSuffix.size() &&
        device.compare(device.size() - inodeSuffix.size(), inodeSuffix.size(), inodeSuffix) == 0)
      return true;
  }
  return false;
}

bool waitForLockWaiter(pid_t waiter, ino_t inode, int limitMs) {
  for (int i = 0; i < limitMs; ++i) {
    if (lockWaiterSeen(waiter, inode)) return true;
    ::usleep(1000);
  }
  return false;
}

}  // namespace testing_support
