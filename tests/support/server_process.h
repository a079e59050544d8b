// ServerProcess: a program (the server under test unless a test names
// another) over real pipes, with an environment the test chooses, and what
// it wrote and how it ended; runProgram, the same run to its end at once.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/runner.h"

namespace testing_support {

struct Finished {
  std::string out;
  std::string err;
  int waitStatus = 0;

  bool exitedWithZero() const;
  // The exit status, or -1 when the process ended by a signal.
  int exitStatus() const;
  // The standard-error lines without the "mirrow-mcp[PID]: " prefix; empty
  // when any line lacks the prefix with this process's id. Under a runner
  // the program's id is one of its system (Wine's, not the test's `pid`):
  // every line must then carry the id the first one does.
  std::vector<std::string> logMessages(pid_t pid) const;
};

// The environment a test server runs with: nothing but these variables,
// and under a runner those the runner itself needs (Wine's prefix).
std::vector<std::string> serverEnvironment(std::vector<std::string> variables);

// How the server's standard streams are set up and read.
struct StreamSetup {
  // The server's ends of stdin and stdout are non-blocking, as some hosts
  // hand them over.
  bool nonBlockingInput = false;
  bool nonBlockingOutput = false;
  // Whether the test reads stdout while it sends, and stderr at all before
  // finish(): a host may be slow to read one, or never read the other.
  bool readOutputWhileSending = true;
  bool readErrors = true;
};

class ServerProcess {
 public:
  // `command` is the program and its arguments: the server under test
  // unless a test wraps it (in unshare or prlimit, say). A program named
  // without a slash is looked for in the test's PATH.
  explicit ServerProcess(const std::vector<std::string>& environment,
                         const std::vector<std::string>& command = serverCommand(), StreamSetup setup = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }

  // False when the server closed its stdin before taking every byte, or
  // took none for a minute.
  bool send(std::string_view bytes);
  // Waits until what the process wrote to stdout (or stderr) since it
  // started holds `needle`; false when the process closed that stream first
  // or `limitMs` passed (a bound for a hung test, not a timing).
  bool waitForOutput(std::string_view needle, int limitMs = 20000);
  bool waitForError(std::string_view needle, int limitMs = 20000);
  // What its log lines start with, "mirrow-mcp[ID]: ": ID is pid(), or
  // under a runner its system's id for the program, read from its first
  // log line (waited for, as waitForError waits).
  std::string logPrefix();
  // Everything read from stdout so far.
  const std::string& outputSoFar() const { return outBuffer_; }

  // Closes the test's end of the server's stdout, as a host that stopped
  // reading would.
  void closeOutput();
  // Reads stdout and stderr until stderr holds `text`; false when the server
  // ends or 60 seconds pass first.
  bool waitForLog(std::string_view text);
  // Reads stdout and stderr until stdout holds `lines` lines; false when the
  // server ends or 60 seconds pass first.
  bool waitForAnswers(size_t lines);
  // The descriptor the test reads the server's stdout from.
  int outputFd() const { return out_; }
  // Closes stdin (unless `closeInput` is false: the server must then end by
  // itself), collects the rest of stdout and stderr and waits for exit.
  Finished finish(bool closeInput = true);

 private:
  // Reads both streams until `buffer` (one of them) holds `needle`.
  bool waitFor(const std::string& buffer, std::string_view needle, int limitMs);

  pid_t pid_ = -1;
  // Drains what is ready on stdout and stderr, waiting at most `timeoutMs`;
  // false when both have ended.
  bool drainOnce(int timeoutMs);
  // Drains until `done` holds; false when the server ends or 60 seconds
  // pass first.
  bool drainUntil(const std::function<bool()>& done);

  bool running_ = false;
  StreamSetup setup_;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuffer_, errBuffer_;
};

// Runs `command` with the test's own environment, `variables` ("NAME=value")
// in place of those of the same names, and its stdin at its end at once;
// what it wrote and how it ended.
Finished runProgram(const std::vector<std::string>& command, const std::vector<std::string>& variables);

}  // namespace testing_support
