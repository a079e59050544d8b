// The server never outlives the process that started it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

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

// The server's id, and the id of the parent it says it watches, from the
// first two lines of its log ("mirrow-mcp[ID]: starting ...", "...: watching
// parent pid ID"); -1 for what is not there.
std::pair<long, long> idsInLog(const std::string& log) {
  const std::regex start(R"(mirrow-mcp\[([0-9]+)\]: starting [^\n]*\nmirrow-mcp\[[0-9]+\]: watching parent pid ([0-9]+)\n.*)");
  std::smatch ids;
  if (!std::regex_match(log, ids, start)) return {-1, -1};
  return {std::stol(ids[1]), std::stol(ids[2])};
}

TEST(Watchdog, ServerEndsWhenItsParentIsKilledWhileIdle) {
  // Under a runner the parent is a program of the runner's system, which
  // starts the server there: Windows' watchdog watches a Windows process.
  const char* runnersParent = std::getenv("MIRROW_TEST_PARENT");
  if (testing_support::underRunner() && !runnersParent)
    GTEST_SKIP() << "needs a parent program for the runner (MIRROW_TEST_PARENT)";
  // As a subreaper we adopt the orphaned server, so we can see its status.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int input[2], errors[2], reportPid[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC) | ::pipe2(errors, O_CLOEXEC) | ::pipe2(reportPid, O_CLOEXEC), 0);
  std::vector<std::string> environment = serverEnvironment({});
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> command = testing_support::serverCommand();
  if (runnersParent) command = testing_support::runnerCommand(runnersParent, {command.back()});
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto execWithOurPipes = [&] {
    ::dup2(input[0], 0);
    ::dup2(errors[1], 1);  // the server writes nothing to stdout here
    ::dup2(errors[1], 2);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  };

  // The parent: starts the server with our pipes, reports its pid, then waits
  // to be killed; or, under a runner, the runner's parent program does.
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    if (runnersParent) execWithOurPipes();
    const pid_t server = ::fork();
    if (server == 0) execWithOurPipes();
    (void)!::write(reportPid[1], &server, sizeof server);
    for (;;) ::pause();
  }
  ::close(input[0]);
  ::close(errors[1]);
  ::close(reportPid[1]);
  pid_t server = -1;
  if (!runnersParent) {
    ASSERT_EQ(::read(reportPid[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  }

  std::string log;
  // The start line and the watchdog's.
  while (std::count(log.begin(), log.end(), '\n') < 2) {
    std::string more;
    ASSERT_TRUE(readUntil(errors[0], more, "\n")) << log << more;
    log += more;
  }
  // Under a runner both ids are its system's, which the test cannot know.
  const auto [loggedServer, loggedParent] = idsInLog(log);
  if (!runnersParent) {
    EXPECT_EQ(loggedServer, server);
    EXPECT_EQ(loggedParent, parent);
  }
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);

  // Our end of its stdin stays open: only the watchdog can end it now.
  EXPECT_TRUE(readUntil(errors[0], log, "")) << "server did not exit; log so far:\n" << log;
  int status = 0;
  // The runner started the server from its parent program: ours now, as
  // the only other process left to us.
  ASSERT_GT(::waitpid(runnersParent ? -1 : server, &status, 0), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string prefix = "mirrow-mcp[" + std::to_string(loggedServer) + "]: ";
  const std::string parentId = std::to_string(loggedParent);
  EXPECT_EQ(log, prefix + "starting v1.3.0\n" + prefix + "watching parent pid " + parentId + "\n" + prefix +
                     "parent pid " + parentId + " exited; shutting down\n");
  ::close(input[1]);
  ::close(errors[0]);
  ::close(reportPid[0]);
}

TEST(Watchdog, ServerStartedWithoutParentExitsWithoutReadingInput) {
  SKIP_UNDER_RUNNER("a PID namespace");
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
