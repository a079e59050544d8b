// The scheduler state of one of the test's own threads, so a test can wait
// until a thread sleeps in a call instead of sleeping for a while itself.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace testing_support {

// The state letter of thread `tid` of this process ('S' while it sleeps in
// a call), from /proc; '?' when it cannot be read.
inline char threadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

}  // namespace testing_support
