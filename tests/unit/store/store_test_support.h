// Helpers for the inbox store's tests: a temporary shared directory, child
// processes that report through pipes, and a look at the kernel's lock table.
// Header-only, since the unit-test target builds only *_test.cpp files.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "inbox/tool_errors.h"
#include "store/inbox_store.h"

namespace store_test {

// A temporary directory holding the shared directory "mirrow", removed with
// everything in it.
class SharedDir {
 public:
  SharedDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirrow-store-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    container_ = root_ + "/mirrow";
    std::filesystem::create_directory(container_);
  }
  ~SharedDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;

  const std::string& root() const { return root_; }
  const std::string& container() const { return container_; }
  std::string inbox() const { return container_ + "/inbox-pending.jsonl"; }
  std::string operator/(const std::string& name) const { return root_ + "/" + name; }

  // A lookup that yields the shared directory.
  platform::ContainerLookup lookup() const {
    return [dir = container_] { return std::optional<std::string>(dir); };
  }

 private:
  std::string root_;
  std::string container_;
};

// The parts joined. (Written out because GCC 12 at -O3 warns falsely,
// -Wrestrict, on a literal plus a temporary string.)
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

inline bool exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// "ok" and the ts, or the code and message the host hears for the failure.
inline std::string describe(const store::AppendResult& result) {
  if (const auto* ts = std::get_if<std::string>(&result)) return "ok " + *ts;
  const jsonrpc::RPCError error = inbox::errors::storeFailed(std::get<store::StoreFailure>(result)).error;
  return std::to_string(error.code) + " " + error.message;
}

inline void writeAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A forked child that runs `body` with the write end of a pipe back to the
// test, then ends without running the test's exit handlers.
class Child {
 public:
  explicit Child(const std::function<void(int reportFd)>& body) {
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
        status = 3;
      }
      ::_exit(status);
    }
    ::close(fds[1]);
    reportFd_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (reportFd_ >= 0) ::close(reportFd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // The child's next message, up to and without `end`; nothing when the
  // child wrote none within `timeoutMs` or closed the pipe first.
  std::optional<std::string> read(int timeoutMs = 20000, char end = '\n') {
    std::string message;
    for (;;) {
      pollfd ready{reportFd_, POLLIN, 0};
      int polled = ::poll(&ready, 1, timeoutMs);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return std::nullopt;
      char c;
      ssize_t n = ::read(reportFd_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      if (c == end) return message;
      message.push_back(c);
    }
  }

  // Waits for the child to end; its exit status, or -1 after a signal.
  int wait() {
    if (pid_ <= 0) return exitStatus_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitStatus_;
  }

 private:
  pid_t pid_ = 0;
  int reportFd_ = -1;
  int exitStatus_ = -1;
};

// Runs `body` in a child and gives back the text it returns; nothing when it
// does not answer within `timeoutMs` (it is then killed).
inline std::optional<std::string> runInChild(const std::function<std::string()>& body,
                                             int timeoutMs = 20000) {
  Child child([&](int reportFd) { writeAllTo(reportFd, body() + "\n"); });
  std::optional<std::string> answer = child.read(timeoutMs);
  if (!answer) return std::nullopt;
  child.wait();
  return answer;
}

// Whether the kernel's lock table shows process `waiter` blocked on a flock
// of the file with inode `inode`.
inline bool lockWaiterSeen(pid_t waiter, ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string inodeSuffix = cat({":", std::to_string(inode)});
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string id, arrow, kind, advisory, access, pid, device;
    fields >> id >> arrow >> kind >> advisory >> access >> pid >> device;
    if (arrow != "->" || kind != "FLOCK" || pid != std::to_string(waiter)) continue;
    if (device.size() >= inodeSuffix.size() &&
        device.compare(device.size() - inodeSuffix.size(), inodeSuffix.size(), inodeSuffix) == 0)
      return true;
  }
  return false;
}

// Polls the lock table, at most about `limitMs`, until `waiter` is blocked on
// the flock of `inode`.
inline bool waitForLockWaiter(pid_t waiter, ino_t inode, int limitMs = 20000) {
  for (int i = 0; i < limitMs; ++i) {
    if (lockWaiterSeen(waiter, inode)) return true;
    ::usleep(1000);
  }
  return false;
}

// Runs a program with extra environment settings and gives back what it
// wrote to standard output and its exit status (-1 when it did not end).
struct ProgramRun {
  std::string out;
  int status = -1;
};
inline ProgramRun runProgram(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& env) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(fds[1], 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 2);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ProgramRun run;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace store_test
