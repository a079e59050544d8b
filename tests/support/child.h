// Child: a forked copy of the test that runs a piece of the test and reports
// back through a pipe, so that a hang, a crash or a second process can be
// part of a test.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// Writes all of `bytes` to `fd`, retrying after signals; stops at an error.
void writeAllTo(int fd, std::string_view bytes);

// A forked child that runs `body` with the write end of a pipe back to the
// test, then ends without running the test's exit handlers.
class Child {
 public:
  explicit Child(const std::function<void(int reportFd)>& body);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // The child's next message, up to and without `end`; nothing when the
  // child wrote none within `timeoutMs` or closed the pipe first.
  std::optional<std::string> read(int timeoutMs = 20000, char end = '\n');

  // Waits for the child to end; its exit status, or -1 after a signal.
  int wait();

 private:
  pid_t pid_ = 0;
  int reportFd_ = -1;
  int exitStatus_ = -1;
};

// Runs `body` in a child and gives back the text it returns; nothing when it
// does not answer within `timeoutMs` (it is then killed).
std::optional<std::string> runInChild(const std::function<std::string()>& body, int timeoutMs = 20000);

}  // namespace testing_support
