// The server never outlives the process that started it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/server_process.h"
#include "support/unavailable.h"

namespace {

using ::testing::ElementsAre;
using testing_support::Finished;
using testing_support::serverEnvironment;
using testing_support::ServerProcess;

// Reads `fd` into `text` until it holds `wanted` or the descriptor ends;
// false when ten seconds pass first.
bool readUntil(int fd, std::string& text, std::string_view wanted) {
  for (int waited = 0; wanted.empty() || text.find(wanted) == std::string::npos;) {
    pollfd readable = {fd, POLLIN, 0};
    if (::poll(&readable, 1, 100) == 0) {
      if (++waited == 100) return false;
      continue;
    }
    char chunk[4096];
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return wanted.empty();
    text.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

TEST(Watchdog, ServerEndsWhenItsParentIsKilledWhileIdle) {
  // As a subreaper we adopt the orphaned server, so we can see its status.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int input[2], errors[2], reportPid[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC) | ::pipe2(errors, O_CLOEXEC) | ::pipe2(reportPid, O_CLOEXEC), 0);
  std::vector<std::string> environment = serverEnvironment({});
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  // The parent: starts the server with our pipes, reports its pid, then waits
  // to be killed.
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    const pid_t server = ::fork();
    if (server == 0) {
      ::dup2(input[0], 0);
      ::dup2(errors[1], 1);  // the server writes nothing to stdout here
      ::dup2(errors[1], 2);
      char* argv[] = {const_cast<char*>(MIRROW_BINARY), nullptr};
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    (void)!::write(reportPid[1], &server, sizeof server);
    for (;;) ::pause();
  }
  ::close(input[0]);
  ::close(errors[1]);
  ::close(reportPid[1]);
  pid_t server = -1;
  ASSERT_EQ(::read(reportPid[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));

  std::string log;
  const std::string prefix = "mirrow-mcp[" + std::to_string(server) + "]: ";
  ASSERT_TRUE(readUntil(errors[0], log, prefix + "watching parent pid " + std::to_string(parent) + "\n")) << log;
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);

  // Our end of its stdin stays open: only the watchdog can end it now.
  EXPECT_TRUE(readUntil(errors[0], log, "")) << "server did not exit; log so far:\n" << log;
  int status = 0;
  ASSERT_EQ(::waitpid(server, &status, 0), server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(log, prefix + "starting v1.3.0\n" + prefix + "watching parent pid " + std::to_string(parent) + "\n" +
                     prefix + "parent pid " + std::to_string(parent) + " exited; shutting down\n");
  ::close(input[1]);
  ::close(errors[0]);
  ::close(reportPid[0]);
}

TEST(Watchdog, ServerStartedWithoutParentExitsWithoutReadingInput) {
  // As the first process of a new PID namespace the server's parent lies
  // outside it, so its parent id reads as 0.
  ServerProcess server(serverEnvironment({}), {"/usr/bin/unshare", "--pid", "--fork", MIRROW_BINARY});
  // It may already be gone; whatever reached it must stay unanswered.
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})" "\n");
  Finished finished = server.finish();
  if (finished.err.starts_with("unshare:"))
    SKIP_OUTSIDE_CI("this machine does not allow a new PID namespace: " << finished.err);
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(finished.out, "");
  EXPECT_THAT(finished.logMessages(1),
              ElementsAre("starting v1.3.0", "parent already gone at startup (ppid=0); exiting"));
}

}  // namespace
