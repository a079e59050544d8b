// Interrupted system calls: a signal handler installed without SA_RESTART
// makes a blocking call return -1 with EINTR, which is no failure of the call.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

namespace platform {

// Calls `call` (a system call that returns -1 on failure) until a signal no
// longer interrupts it; returns its result, with errno as it left it.
template <class Call>
auto retryOnInterrupt(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// open(2) of `path`, the most common of those calls.
inline int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  return retryOnInterrupt([&] { return ::open(path.c_str(), flags, mode); });
}

}  // namespace platform
