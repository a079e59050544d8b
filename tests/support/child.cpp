/*
 * Runs a function in a forked copy of the test and carries its text back over a pipe. The
 * constructor forks and keeps the read end, from which read() takes one message at a time, while
 * wait() reaps the child and remembers its status. runInChild combines these for a single answer
 * and leaves a silent child to the destructor, which kills it.
 */
#include "support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {

void writeAllTo(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

Child::Child(const std::function<void(int reportFd)>& body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(fds[0]);
    int status = 0;
    try {
      body(fds[1]);
    } catch (...) {
      // An exception must not unwind into the copied test code, so it becomes exit status 3.
      status = 3;
    }
    ::_exit(status);
  }
  ::close(fds[1]);
  reportFd_ = fds[0];
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (reportFd_ >= 0) ::close(reportFd_);
}

std::optional<std::string> Child::read(int timeoutMs, char end) {
  std::string message;
  for (;;) {
    pollfd ready{reportFd_, POLLIN, 0};
    int polled = ::poll(&ready, 1, timeoutMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char c;
    // Reading single bytes leaves whatever follows `end` in the pipe for the next call.
    ssize_t n = ::read(reportFd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == end) return message;
    message.push_back(c);
  }
}

int Child::wait() {
  if (pid_ <= 0) return exitStatus_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // With the id cleared, a second wait() returns the stored status and the destructor sends no
  // signal.
  pid_ = 0;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exitStatus_;
}

std::optional<std::string> runInChild(const std::function<std::string()>& body, int timeoutMs) {
  Child child([&](int reportFd) { writeAllTo(reportFd, body() + "\n"); });
  std::optional<std::string> answer = child.read(timeoutMs);
  if (!answer) return std::nullopt;
  child.wait();
  return answer;
}

}  // namespace testing_support
