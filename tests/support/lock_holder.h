// LockHolder: another process's exclusive lock on a file (the inbox), held
// until released: the test's own flock for the Linux programs; under a
// runner, whose programs' locks are not flock locks (Wine keeps them in its
// server), the lock holder program built for the runner's system
// (MIRROW_TEST_LOCK_HOLDER), started through the runner.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/server_process.h"

namespace testing_support {

class LockHolder {
 public:
  // Takes the lock on `path`, made when missing; holds() says whether it did.
  explicit LockHolder(const std::string& path);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool holds() const { return holds_; }
  // Lets the lock go (the holder program ends).
  void release();

 private:
  bool holds_ = false;
  int fd_ = -1;
  std::unique_ptr<ServerProcess> holder_;
};

// Why a lock cannot be held here for the program under test (a runner
// without MIRROW_TEST_LOCK_HOLDER); nothing when it can.
std::optional<std::string> whyNoLockHolder();

}  // namespace testing_support
