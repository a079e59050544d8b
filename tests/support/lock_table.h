// The kernel's table of file locks (/proc/locks), read so that a test can
// wait until a process is blocked on a flock instead of sleeping a while.
#pragma once

#include <sys/types.h>

namespace testing_support {

// Whether the lock table shows process `waiter` blocked on a flock of the
// file with inode `inode`.
bool lockWaiterSeen(pid_t waiter, ino_t inode);

// Polls the lock table, at most about `limitMs`, until `waiter` is blocked on
// the flock of `inode`.
bool waitForLockWaiter(pid_t waiter, ino_t inode, int limitMs = 20000);

}  // namespace testing_support
