// The real binary over pipes: start and end lines, exit status, and answers
// byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "support/server_process.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::Finished;
using testing_support::serverEnvironment;
using testing_support::ServerProcess;

const std::string kParseError = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";
const std::string kInitialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"probe","version":"2"}}})";
const std::string kInitializeAnswer =
    R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"mirrow-mcp","version":"1.3.0"}}})";

// The log lines of a server that was started and stopped by end of input,
// with the start and end lines checked and taken away.
std::vector<std::string> messagesBetweenStartAndEnd(const Finished& run, pid_t pid) {
  std::vector<std::string> messages = run.logMessages(pid);
  EXPECT_GE(messages.size(), 2u) << run.err;
  if (messages.size() < 2) return {};
  EXPECT_EQ(messages.front(), "starting v1.3.0");
  EXPECT_EQ(messages.back(), "stdin closed; exiting");
  // The watchdog's line follows the start line.
  EXPECT_EQ(messages[1], testing_support::parentWatchLine(::getpid()));
  return {messages.begin() + 2, messages.end() - 1};
}

Finished run(std::string_view input, pid_t* pid) {
  ServerProcess server(serverEnvironment({}));
  *pid = server.pid();
  server.send(input);
  return server.finish();
}

TEST(Spine, EndOfInputAtOnceLogsStartAndEndAndExitsZero) {
  pid_t pid;
  Finished finished = run("", &pid);
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(finished.out, "");
  EXPECT_THAT(finished.logMessages(pid),
              ElementsAre("starting v1.3.0", testing_support::parentWatchLine(::getpid()),
                          "stdin closed; exiting"));
}

TEST(Spine, AnswersAParseError) {
  pid_t pid;
  Finished finished = run("{nope\n", &pid);
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(finished.out, kParseError + "\n");
  EXPECT_TRUE(messagesBetweenStartAndEnd(finished, pid).empty());
}

TEST(Spine, AnswersTheHandshakeAndTheToolList) {
  pid_t pid;
  Finished finished = run(kInitialize + "\n" + R"({"jsonrpc":"2.0","method":"notifications/initialized"})" +
                              "\n" + R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" + "\n",
                          &pid);
  EXPECT_TRUE(finished.exitedWithZero());
  ASSERT_EQ(std::count(finished.out.begin(), finished.out.end(), '\n'), 2) << finished.out;
  EXPECT_EQ(finished.out.substr(0, finished.out.find('\n')), kInitializeAnswer);
  std::string list = finished.out.substr(finished.out.find('\n') + 1);
  EXPECT_TRUE(list.starts_with(R"({"id":2,"jsonrpc":"2.0","result":{"tools":[{"annotations":)")) << list;
  EXPECT_NE(list.find(R"('in my notes' \/ 'in my inbox')"), std::string::npos);
  EXPECT_TRUE(list.ends_with(R"("name":"append_to_inbox"}]}})" "\n")) << list;
  EXPECT_THAT(messagesBetweenStartAndEnd(finished, pid),
              ElementsAre("initialized by client: probe v2", "tools/list requested"));
}

TEST(Spine, BurstOfMixedLinesGetsOneAnswerEachInOrder) {
  std::string input;
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"tools/list"})" "\n";
    expected += R"({"error":{"code":-32600,"message":"invalid request: server not initialized"},"id":)" +
                std::to_string(i) + R"(,"jsonrpc":"2.0"})" "\n";
    input += "garbage\r\n\n";
    expected += kParseError + "\n";
  }
  input += kInitialize + "\r\n";
  expected += kInitializeAnswer + "\n";
  input += R"({"jsonrpc":"2.0","id":"last","method":"nope/x"})";  // no final LF
  expected += R"({"error":{"code":-32601,"message":"method not found: nope\/x"},"id":"last","jsonrpc":"2.0"})" "\n";

  pid_t pid;
  Finished finished = run(input, &pid);
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(finished.out, expected);
  EXPECT_THAT(messagesBetweenStartAndEnd(finished, pid), ElementsAre("initialized by client: probe v2"));
}

// A message without an id is a notification: handled, but never answered,
// so the host never reads a line it cannot match to a request of its own.
TEST(Spine, MessagesWithoutAnIdLeaveNothingOnStdout) {
  const std::string input = std::string(R"({"jsonrpc":"2.0","method":"tools/list"})") + "\n" +
                            R"({"jsonrpc":"2.0","method":"initialize","params":{"clientInfo":{"name":"probe","version":"2"}}})" +
                            "\n" + R"({"jsonrpc":"2.0","method":"cancelled","params":{"requestId":1}})" + "\n" +
                            R"({"jsonrpc":"2.0","method":"tools/list"})" + "\n" +
                            R"({"jsonrpc":"2.0","id":null,"method":"ping"})" + "\n";
  pid_t pid;
  Finished finished = run(input, &pid);
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(finished.out, R"({"id":null,"jsonrpc":"2.0","result":{}})" "\n");
  EXPECT_THAT(messagesBetweenStartAndEnd(finished, pid),
              ElementsAre("initialized by client: probe v2", "tools/list requested"));
}

// --help and --version print and end at once, whatever else is given and
// without reading stdin (the test never closes it); no log line.
TEST(Spine, HelpAndVersionPrintAndExitWithoutServing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: mirrow-mcp [--help | --version]"},
      {{"-h"}, "Usage: mirrow-mcp [--help | --version]"},
      {{"--stdio", "--help", "--version"}, "Usage: mirrow-mcp [--help | --version]"},
      {{"--version"}, "mirrow-mcp 1.3.0"},
      {{"serve", "--version", "--help"}, "mirrow-mcp 1.3.0"},
  };
  for (const Case& c : cases) {
    ServerProcess server(serverEnvironment({}), testing_support::serverCommand(c.arguments));
    Finished finished = server.finish(/*closeInput=*/false);
    SCOPED_TRACE(c.arguments.front());
    EXPECT_TRUE(finished.exitedWithZero());
    EXPECT_THAT(finished.out, StartsWith(c.firstLine + "\n"));
    EXPECT_EQ(finished.err, "");
  }
  // Where to read on: the manual pages on Linux, the guides the zip and the
  // bundle carry on Windows (the release's checks find them there).
  ServerProcess helped(serverEnvironment({}), testing_support::serverCommand({"--help"}));
  EXPECT_THAT(helped.finish(false).out,
              HasSubstr(testing_support::underRunner()
                            ? "See docs\\hosts.md and docs\\mirrow-inbox.md in the zip's or the bundle's folder.\n"
                            : "See mirrow-mcp(1) and mirrow-inbox(1).\n"));
}

// Hosts pass arguments of their own: the server names them in one log line
// after the start line, in any script, and serves as usual.
TEST(Spine, OtherArgumentsAreNamedInTheLogAndIgnored) {
  ServerProcess server(serverEnvironment({}),
                       testing_support::serverCommand({"--stdio", "-v", "serve\x1b[31m", "--folder=données 日本"}));
  server.send(kInitialize + "\n");
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(finished.out, kInitializeAnswer + "\n");
  EXPECT_THAT(finished.logMessages(server.pid()),
              ElementsAre("starting v1.3.0",
                          "ignoring command-line arguments: --stdio -v serve\\x1b[31m --folder=données 日本",
                          testing_support::parentWatchLine(::getpid()), "initialized by client: probe v2",
                          "stdin closed; exiting"));
}

}  // namespace
