// Lets another thread end the process without cutting work in half: code
// whose effect must be all or nothing (a row written and flushed) runs inside
// an ExitGuard, and exitProcess waits for it before ending the process.
#pragma once

#include <mutex>

namespace platform {

class ExitGuard {
 public:
  ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

 private:
  std::lock_guard<std::mutex> hold_;
};

// Ends the process with `status` once no ExitGuard is held, without running
// static destructors (the main thread may still be using those objects).
[[noreturn]] void exitProcess(int status);

}  // namespace platform
