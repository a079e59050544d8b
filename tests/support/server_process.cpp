#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace testing_support {

namespace {

void drainInto(int& fd, std::string& buffer) {
  char chunk[65536];
  ssize_t got = ::read(fd, chunk, sizeof chunk);
  if (got > 0) {
    buffer.append(chunk, static_cast<size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    ::close(fd);
    fd = -1;
  }
}

// The test's own environment, with `variables` in place of those of the
// same names.
std::vector<std::string> inheritedEnvironment(const std::vector<std::string>& variables) {
  const auto nameOf = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
  std::vector<std::string> environment;
  for (char** inherited = environ; *inherited; ++inherited) {
    const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const std::string& variable) {
      return nameOf(variable) == nameOf(*inherited);
    });
    if (!replaced) environment.push_back(*inherited);
  }
  environment.insert(environment.end(), variables.begin(), variables.end());
  return environment;
}

}  // namespace

bool Finished::exitedWithZero() const { return exitStatus() == 0; }

int Finished::exitStatus() const { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

std::vector<std::string> Finished::logMessages(pid_t pid) const {
  std::string prefix = "mirrow-mcp[" + std::to_string(pid) + "]: ";
  if (underRunner()) {
    const size_t end = err.find("]: ");
    const bool numbered = err.starts_with("mirrow-mcp[") && end != std::string::npos &&
                          std::all_of(err.begin() + 11, err.begin() + static_cast<ptrdiff_t>(end), ::isdigit);
    if (!numbered) return {};
    prefix = err.substr(0, end + 3);
  }
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(start, end - start);
    if (line.rfind(prefix, 0) != 0) return {};
    messages.push_back(line.substr(prefix.size()));
    start = end + 1;
  }
  return messages;
}

std::vector<std::string> serverEnvironment(std::vector<std::string> variables) {
  // Sanitizer settings pass through, so a sanitized build's server reports too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = ::getenv(name)) variables.push_back(std::string(name) + "=" + value);
  // Wine finds its prefix and its server through these, unless the test
  // set one itself.
  if (underRunner()) {
    for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINESERVER", "WINELOADER", "HOME", "USER"}) {
      const std::string assignment = std::string(name) + "=";
      const bool given = std::any_of(variables.begin(), variables.end(),
                                     [&](const std::string& variable) { return variable.starts_with(assignment); });
      if (const char* value = ::getenv(name); value && !given) variables.push_back(assignment + value);
    }
    // Wine spells file names on this side in the locale's character set:
    // without a UTF-8 one, names outside ASCII (an emoji, a division slash)
    // cannot be found or made, where Windows itself holds any name.
    if (std::none_of(variables.begin(), variables.end(),
                     [](const std::string& variable) { return variable.starts_with("LANG="); }))
      variables.push_back("LANG=C.UTF-8");
  }
  return variables;
}

ServerProcess::ServerProcess(const std::vector<std::string>& environment,
                             const std::vector<std::string>& command, StreamSetup setup)
    : setup_(setup) {
  // A server that already ended must fail the test, not kill it.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  std::vector<char*> envp;
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The test ignores SIGPIPE (above), and an ignored signal stays ignored
    // across exec: the program gets the default back, so that what it does
    // about SIGPIPE is its own doing.
    ::signal(SIGPIPE, SIG_DFL);
    // execvpe: the given environment only, but a bare program name is looked
    // for in the test's PATH.
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  running_ = true;
  // Set on the server's ends only after the fork: a pipe's ends are open
  // file descriptions of their own, so the test's ends stay blocking.
  if (setup.nonBlockingInput) ::fcntl(in[0], F_SETFL, O_NONBLOCK);
  if (setup.nonBlockingOutput) ::fcntl(out[1], F_SETFL, O_NONBLOCK);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  ::fcntl(in_, F_SETFL, O_NONBLOCK);
  out_ = out[0];
  err_ = err[0];
}

ServerProcess::~ServerProcess() {
  for (int fd : {in_, out_, err_})
    if (fd >= 0) ::close(fd);
  if (running_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ServerProcess::send(std::string_view bytes) {
  // Write while draining stdout and stderr, so neither side blocks on a full
  // pipe whatever the sizes.
  while (!bytes.empty()) {
    pollfd fds[3] = {{in_, POLLOUT, 0},
                     {setup_.readOutputWhileSending ? out_ : -1, POLLIN, 0},
                     {setup_.readErrors ? err_ : -1, POLLIN, 0}};
    // A server that takes nothing for a minute has stalled: the test fails
    // instead of hanging.
    const int ready = ::poll(fds, 3, 60000);
    if (ready == 0) return false;
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    if (out_ >= 0 && fds[1].revents) drainInto(out_, outBuffer_);
    if (err_ >= 0 && fds[2].revents) drainInto(err_, errBuffer_);
    if (fds[0].revents & (POLLERR | POLLHUP)) return false;
    if (!(fds[0].revents & POLLOUT)) continue;
    ssize_t written = ::write(in_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool ServerProcess::waitFor(const std::string& buffer, std::string_view needle, int limitMs) {
  const bool fromOutput = &buffer == &outBuffer_;
  while (buffer.find(needle) == std::string::npos) {
    if ((fromOutput ? out_ : err_) < 0) return false;
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, limitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (out_ >= 0 && fds[0].revents) drainInto(out_, outBuffer_);
    if (err_ >= 0 && fds[1].revents) drainInto(err_, errBuffer_);
  }
  return true;
}

bool ServerProcess::waitForOutput(std::string_view needle, int limitMs) {
  return waitFor(outBuffer_, needle, limitMs);
}

bool ServerProcess::waitForError(std::string_view needle, int limitMs) {
  return waitFor(errBuffer_, needle, limitMs);
}

std::string ServerProcess::logPrefix() {
  if (!underRunner()) return "mirrow-mcp[" + std::to_string(pid_) + "]: ";
  if (!waitForError("]: ")) return "(no log line)";
  return errBuffer_.substr(0, errBuffer_.find("]: ") + 3);
}

void ServerProcess::closeOutput() {
  ::close(out_);
  out_ = -1;
}

bool ServerProcess::drainOnce(int timeoutMs) {
  if (out_ < 0 && err_ < 0) return false;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return false;
  if (out_ >= 0 && fds[0].revents) drainInto(out_, outBuffer_);
  if (err_ >= 0 && fds[1].revents) drainInto(err_, errBuffer_);
  return true;
}

bool ServerProcess::drainUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done())
    if (std::chrono::steady_clock::now() > deadline || !drainOnce(100)) return false;
  return true;
}

bool ServerProcess::waitForLog(std::string_view text) {
  return drainUntil([&] { return errBuffer_.find(text) != std::string::npos; });
}

bool ServerProcess::waitForAnswers(size_t lines) {
  return drainUntil([&] { return static_cast<size_t>(std::count(outBuffer_.begin(), outBuffer_.end(), '\n')) >= lines; });
}

Finished ServerProcess::finish(bool closeInput) {
  if (closeInput && in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
  while (drainOnce(-1)) {
  }
  Finished finished{std::move(outBuffer_), std::move(errBuffer_), 0};
  ::waitpid(pid_, &finished.waitStatus, 0);
  running_ = false;
  return finished;
}

Finished runProgram(const std::vector<std::string>& command, const std::vector<std::string>& variables) {
  return ServerProcess(inheritedEnvironment(variables), command).finish();
}

}  // namespace testing_support
