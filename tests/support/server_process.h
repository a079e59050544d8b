// Runs the built mirrow-mcp binary over real pipes, with an environment the
// test chooses, and collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct Finished {
  std::string out;
  std::string err;
  int waitStatus = 0;

  bool exitedWithZero() const;
  // The standard-error lines without the "mirrow-mcp[PID]: " prefix; empty
  // when any line lacks the prefix with this process's id.
  std::vector<std::string> logMessages(pid_t pid) const;
};

// The environment a test server runs with: nothing but these variables.
std::vector<std::string> serverEnvironment(std::vector<std::string> variables);

class ServerProcess {
 public:
  // `command` is the program and its arguments: the server itself unless a
  // test wraps it (in unshare, say).
  explicit ServerProcess(const std::vector<std::string>& environment,
                         const std::vector<std::string>& command = {MIRROW_BINARY});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }

  // False when the server closed its stdin before taking every byte.
  bool send(std::string_view bytes);
  // Waits until what the process wrote to stdout (or stderr) since it
  // started holds `needle`; false when the process closed that stream first
  // or `limitMs` passed (a bound for a hung test, not a timing).
  bool waitForOutput(std::string_view needle, int limitMs = 20000);
  bool waitForError(std::string_view needle, int limitMs = 20000);
  // Everything read from stdout so far.
  const std::string& outputSoFar() const { return outBuffer_; }

  // Closes the test's end of the server's stdout, as a host that stopped
  // reading would.
  void closeOutput();
  // Closes stdin, collects the rest of stdout and stderr and waits for exit.
  Finished finish();

 private:
  // Reads both streams until `buffer` (one of them) holds `needle`.
  bool waitFor(const std::string& buffer, std::string_view needle, int limitMs);

  pid_t pid_ = -1;
  bool running_ = false;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuffer_, errBuffer_;
};

}  // namespace testing_support
