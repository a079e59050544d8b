/*
 * Holds an exclusive lock in one of two ways: through a descriptor of this process, or through a
 * helper program started by the runner. Either fd_ or holder_ is used, and release() handles both.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "support/runner.h"

namespace testing_support {

namespace {

const char* holderProgram() { return std::getenv("MIRROW_TEST_LOCK_HOLDER"); }

}  // namespace

std::optional<std::string> whyNoLockHolder() {
  if (underRunner() && !holderProgram()) return "a lock holder program for the runner (MIRROW_TEST_LOCK_HOLDER)";
  return std::nullopt;
}

LockHolder::LockHolder(const std::string& path) {
  if (!underRunner()) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    holds_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    return;
  }
  // Without a helper program holds_ stays false.
  if (!holderProgram()) return;
  holder_ = std::make_unique<ServerProcess>(serverEnvironment({}), runnerCommand(holderProgram(), {programPath(path)}));
  // It says so once it holds the lock, and holds it until its stdin ends.
  holds_ = holder_->waitForOutput("locked\n");
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release() {
  // Closing the descriptor drops the flock; both members are then reset so that the destructor can
  // call this again.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (holder_) holder_->finish();
  holder_.reset();
}

}  // namespace testing_support
