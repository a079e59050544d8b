// The scheduler state of a thread (the test's own, or the server's), so a
// test can wait until a thread sleeps in a call instead of sleeping for a
// while itself.
#pragma once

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

}  // namespace testing_support
