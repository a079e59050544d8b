#include "platform/exit_guard.h"

#include <cstdlib>

namespace platform {

namespace {
std::mutex& guardMutex() {
  static std::mutex mutex;  // never destroyed before _Exit: no destructors run
  return mutex;
}
}  // namespace

ExitGuard::ExitGuard() : hold_(guardMutex()) {}

void exitProcess(int status) {
  // Taken and never released: once we hold it no guarded section can start.
  guardMutex().lock();
  std::_Exit(status);
}

}  // namespace platform
