// The scheduler state of a thread (the test's own, or the server's), so a
// test can wait until a thread sleeps in a call instead of sleeping for a
// while itself.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testing_support {

// The state letter of thread `tid` of process `pid` (this one unless
// given; 'S' while the thread sleeps in a call), from /proc; '?' when it
// cannot be read.
inline char threadState(pid_t tid, pid_t pid = ::getpid()) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Waits until process `pid` sleeps in a write(2) to descriptor `fd` (a full
// pipe, say), from /proc/PID/syscall; false when that is not seen within
// about `limitMs` (a bound for a hung test, not a timing).
inline bool waitUntilBlockedWriting(pid_t pid, int fd, int limitMs = 20000) {
  const std::string expected = std::to_string(SYS_write) + " 0x" + std::to_string(fd) + " ";
  for (int i = 0; i < limitMs; ++i) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    std::string line;
    std::getline(syscall, line);
    if (line.starts_with(expected) && threadState(pid, pid) == 'S') return true;
    ::usleep(1000);
  }
  return false;
}

// Waits until process `pid` sleeps in poll(2) (or ppoll), as a program
// waiting for its next event does; false when that is not seen within about
// `limitMs`.
inline bool waitUntilPolling(pid_t pid, int limitMs = 20000) {
  for (int i = 0; i < limitMs; ++i) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    syscall >> number;
#ifdef SYS_poll  // not on every architecture: aarch64 has ppoll only
    if (number == SYS_poll) number = SYS_ppoll;
#endif
    if (number == SYS_ppoll && threadState(pid, pid) == 'S') return true;
    ::usleep(1000);
  }
  return false;
}

}  // namespace testing_support
