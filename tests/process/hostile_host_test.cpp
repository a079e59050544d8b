// The real binary under what a careless or hostile host does: termination
// signals in the middle of a save, lines of tens of megabytes, too long or
// too large for the memory left, non-blocking pipes, a stdout closed early, a
// stderr nobody reads (with /proc and without), and client texts made to
// forge log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "json/json_reader.h"
#include "support/files.h"
#include "support/requests.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/thread_state.h"
#include "support/unavailable.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing_support::Finished;
using testing_support::readFile;
using testing_support::serverEnvironment;
using testing_support::ServerProcess;
using testing_support::StreamSetup;
using testing_support::SharedDir;

const std::string kInitialize = testing_support::initializeLine("host", "1");
const std::string kToolsList = R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})" "\n";

std::string saveLine(int id, const std::string& content) {
  return testing_support::saveCall(id, R"({"content":")" + content + "\"}");
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) out.push_back(text.substr(start, lf - start));
  return out;
}

// Polls `done`, at most a minute; whether it came true.
bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (; std::chrono::steady_clock::now() < deadline; sched_yield())
    if (done()) return true;
  return false;
}

// Whether the main thread of process `pid` sleeps in a call (poll, read).
bool mainThreadSleeps(pid_t pid) { return testing_support::threadState(pid, pid) == 'S'; }

class HostileHost : public ::testing::Test {
 protected:
  std::vector<std::string> environment() const {
    return serverEnvironment({"XDG_DATA_HOME=" + testing_support::programPath(home.path())});
  }
  std::string inbox() const { return home.inbox(); }

  // Waits, at most a minute, until the inbox file holds more than `bytes`.
  bool waitForInboxBeyond(off_t bytes) const {
    return waitUntil([&] {
      struct stat status {};
      return ::stat(inbox().c_str(), &status) == 0 && status.st_size > bytes;
    });
  }

  // Sends far more calls than stderr, never read, has room for the lines of.
  void answersWithStderrUnread(const std::vector<std::string>& command);

  SharedDir home;
};

// --- Termination signals ------------------------------------------------------

// The signals a host stops a server with, and the name the server logs for
// each. Under Wine SIGINT reaches a Windows program as the console's Ctrl-C;
// the others end it outright, as nothing on Windows can catch them.
std::vector<std::pair<int, std::string>> terminationSignals() {
  if (testing_support::underRunner()) return {{SIGINT, "Ctrl-C"}};
  return {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
}

TEST_F(HostileHost, TerminationSignalDuringALargeSaveFinishesTheRowAndExitsZero) {
  for (const auto& [signal, name] : terminationSignals()) {
    std::filesystem::remove(inbox());
    // 100,000 characters, each a letter under 119 accents: 24 MB.
    std::string cluster = "a";
    for (int i = 0; i < 119; ++i) cluster += "\xCC\x81";
    std::string content;
    for (int i = 0; i < 100000; ++i) content += cluster;
    ServerProcess server(environment());
    ASSERT_TRUE(server.send(kInitialize + saveLine(1, content)));
    ASSERT_TRUE(waitForInboxBeyond(0)) << name;
    ::kill(server.pid(), signal);
    // Stdin stays open, as hosts that stop a server by signal leave it.
    Finished finished = server.finish(/*closeInput=*/false);
    EXPECT_TRUE(finished.exitedWithZero()) << name << " " << finished.waitStatus;
    EXPECT_THAT(finished.logMessages(server.pid()), Contains("received " + name + "; shutting down"));
    const std::string text = readFile(inbox());
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << name << ": " << text.size() << " bytes";
    const std::optional<json::JSONValue> row = json::JSONReader().read(std::string_view(text).substr(0, text.size() - 1));
    ASSERT_TRUE(row && row->get("content")) << name << ": the row is torn";
    EXPECT_EQ(*row->get("content"), json::JSONValue(content)) << name;
  }
}

TEST_F(HostileHost, TerminationSignalWhileIdleLogsAndExitsZero) {
  for (const auto& [signal, name] : terminationSignals()) {
    ServerProcess server(environment());
    // From this line on the signals are taken by the server itself.
    ASSERT_TRUE(server.waitForLog(testing_support::parentWatchLine(::getpid())));
    ::kill(server.pid(), signal);
    Finished finished = server.finish(/*closeInput=*/false);
    EXPECT_TRUE(finished.exitedWithZero()) << name << " " << finished.waitStatus;
    EXPECT_THAT(finished.logMessages(server.pid()),
                ElementsAre("starting v1.3.0", testing_support::parentWatchLine(::getpid()),
                            "received " + name + "; shutting down"));
  }
}

// --- Hostile sizes --------------------------------------------------------------

const std::string kParseError = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";
const std::string kTooLong =
    R"({"error":{"code":-32600,"message":"invalid request: message longer than 33554432 bytes"},"id":null,"jsonrpc":"2.0"})";
const std::string kNoMemory =
    R"({"error":{"code":-32600,"message":"invalid request: not enough memory for this message"},"id":)";

// The peak resident memory of a running process, in bytes.
size_t residentPeak(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

TEST_F(HostileHost, AnswersLinesOfTensOfMegabytes) {
  std::string huge(30 * 1024 * 1024, 'x');
  std::string input = R"({"jsonrpc":"2.0","id":9,"method":"m","params":{"blob":")" + huge + "\"}}\n" +
                      R"({"jsonrpc":"2.0","id":10,"method":")" + huge + "\n";
  ServerProcess server(serverEnvironment({}));
  server.send(input);
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(finished.out,
            R"({"error":{"code":-32600,"message":"invalid request: server not initialized"},"id":9,"jsonrpc":"2.0"})"
            "\n" + kParseError + "\n");
}

TEST_F(HostileHost, LinesOverTheCapAreRefusedUnheldAndTheNextIsServed) {
  ServerProcess server(environment());
  ASSERT_TRUE(server.send(kInitialize));
  // One line just over the cap, then one that never seems to end: streamed
  // far past the cap before its LF comes.
  const std::string overCap = saveLine(1, std::string(32 * 1024 * 1024, 'o'));
  ASSERT_TRUE(server.send(overCap));
  const std::string piece(1024 * 1024, 'e');
  for (int i = 0; i < 160; ++i) ASSERT_TRUE(server.send(piece));
  ASSERT_TRUE(server.send("\n" + kToolsList));
  ASSERT_TRUE(server.waitForAnswers(4));
  const size_t peak = residentPeak(server.pid());
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  const std::vector<std::string> answers = lines(finished.out);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[1], kTooLong);
  EXPECT_EQ(answers[2], kTooLong);
  EXPECT_TRUE(answers[3].starts_with(R"({"id":"list","jsonrpc":"2.0","result":{"tools":)")) << answers[3].substr(0, 80);
  // Bounded by the cap, not by the 192 MB sent.
  EXPECT_LT(peak, size_t{96} << 20) << "peak resident memory";
  const std::vector<std::string> messages = finished.logMessages(server.pid());
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "refused a message longer than 33554432 bytes"), 2);
}

TEST_F(HostileHost, LargeLinesUnderAnAddressSpaceLimitAreAnsweredNeverAborted) {
  SKIP_UNDER_RUNNER("prlimit and /proc of the program");
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized server reserves terabytes of address space";
#endif
  ServerProcess server(environment());
  ASSERT_TRUE(server.waitForLog("watching parent pid"));
  // Room for a few megabytes of line beyond what the idle server maps; the
  // reader that built the whole document needed about 30 times the line.
  std::ifstream status("/proc/" + std::to_string(server.pid()) + "/status");
  size_t mapped = 0;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) mapped = std::stoul(line.substr(7)) * 1024;
  const rlimit limit{mapped + (26 << 20), mapped + (26 << 20)};
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_AS, &limit, nullptr), 0);

  std::string denseArray = "[0";
  for (int i = 0; i < 2 * 1024 * 1024; ++i) denseArray += ",0";
  const std::string denseCall = R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"append_to_inbox","arguments":{"content":)" +
                                denseArray + "]}}}\n";
  ASSERT_TRUE(server.send(kInitialize + denseCall + saveLine(6, std::string(24 * 1024 * 1024, 'm')) + kToolsList));
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero()) << finished.waitStatus;
  const std::vector<std::string> answers = lines(finished.out);
  ASSERT_EQ(answers.size(), 4u) << finished.err;
  EXPECT_EQ(answers[1],
            R"({"error":{"code":-32004,"message":"input_invalid: arguments missing or wrong shape"},"id":5,"jsonrpc":"2.0"})");
  // The id is known when memory runs out after the line was read.
  EXPECT_TRUE(answers[2] == kNoMemory + R"(null,"jsonrpc":"2.0"})" || answers[2] == kNoMemory + R"(6,"jsonrpc":"2.0"})")
      << answers[2];
  EXPECT_TRUE(answers[3].starts_with(R"({"id":"list","jsonrpc":"2.0","result":{"tools":)"));
}

// --- Non-blocking and closed pipes ----------------------------------------------

TEST_F(HostileHost, NonBlockingStdinWaitsForDataInsteadOfEnding) {
  ServerProcess server(environment(), testing_support::serverCommand(), StreamSetup{.nonBlockingInput = true});
  // Started with nothing to read: EAGAIN at once, which is no end of input.
  // Data comes only once the server's main thread sleeps waiting for it.
  ASSERT_TRUE(server.waitForLog(testing_support::parentWatchLine(::getpid())));
  ASSERT_TRUE(waitUntil([&] { return mainThreadSleeps(server.pid()); }));
  ASSERT_TRUE(server.send(kInitialize + kToolsList));
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(lines(finished.out).size(), 2u);
  EXPECT_EQ(finished.logMessages(server.pid()).back(), "stdin closed; exiting");
}

TEST_F(HostileHost, NonBlockingStdoutWithALateReaderGetsEveryAnswer) {
  ServerProcess server(environment(), testing_support::serverCommand(),
                       StreamSetup{.nonBlockingOutput = true, .readOutputWhileSending = false});
  // Requests that fit in the stdin pipe whole, answers a hundred times that.
  std::string input = kInitialize;
  for (int i = 0; i < 1000; ++i) input += kToolsList;
  ASSERT_LT(input.size(), size_t(::fcntl(server.outputFd(), F_GETPIPE_SZ)));
  ASSERT_TRUE(server.send(input));
  // Read only once the server sleeps with answers queued and requests
  // unread: it met EAGAIN on stdout and waits for room.
  ASSERT_TRUE(waitUntil([&] {
    int queued = 0;
    ::ioctl(server.outputFd(), FIONREAD, &queued);
    return queued > 0 && mainThreadSleeps(server.pid());
  }));
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(lines(finished.out).size(), 1001u);
}

TEST_F(HostileHost, KeepsServingAfterItsReaderClosedStdout) {
  ServerProcess server(serverEnvironment({}));
  // Closing our end of stdout makes every answer fail with EPIPE; the server
  // must neither die of SIGPIPE nor stop reading.
  server.closeOutput();
  for (int i = 0; i < 50; ++i) server.send(kInitialize);
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(finished.logMessages(server.pid()).back(), "stdin closed; exiting");
}

// --- Diagnostics ----------------------------------------------------------------------

// The server in a mount namespace of its own whose /proc is an empty file
// system, as in a container or an empty root that does not mount it (a user
// namespace makes the caller root there when the test does not run as root).
std::vector<std::string> withoutProc(const std::string& program) {
  std::vector<std::string> command = {"/usr/bin/unshare", "--mount"};
  if (::geteuid() != 0) command.push_back("--map-root-user");
  for (const std::string& word :
       {std::string("/bin/sh"), std::string("-c"),
        std::string(R"(/bin/mount -t tmpfs none /proc && test ! -e /proc/self && exec "$0")"), program})
    command.push_back(word);
  return command;
}

// Two log lines per call, far more than a pipe holds; the rate limit lets the
// first 100 save and refuses the rest, each answered. A line that finds the
// pipe full is dropped, and the next one that gets through says how many were.
void HostileHost::answersWithStderrUnread(const std::vector<std::string>& command) {
  ServerProcess server(environment(), command, StreamSetup{.readErrors = false});
  std::string input = kInitialize;
  for (int i = 1; i <= 5000; ++i) input += saveLine(i, "note " + std::to_string(i));
  ASSERT_TRUE(server.send(input)) << "the server stalled";
  ASSERT_TRUE(server.waitForAnswers(5001)) << "the server stalled";
  // Read at last, the pipe has room again for the next call's lines.
  const std::string prefix = server.logPrefix();
  ASSERT_TRUE(server.waitForError(prefix));
  ASSERT_TRUE(server.send(saveLine(5001, "read again")));
  ASSERT_TRUE(server.waitForError(prefix + "stderr was full: dropped "));
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  EXPECT_EQ(lines(readFile(inbox())).size(), 100u);
  // What reached stderr is whole lines only; with the dropped ones they are
  // every line logged: start, parent, client, end, and two per call.
  const std::vector<std::string> messages = finished.logMessages(server.pid());
  ASSERT_FALSE(messages.empty()) << finished.err.substr(0, 200);
  const std::regex notice("stderr was full: dropped ([0-9]+) log lines");
  size_t logged = 0;
  for (const std::string& message : messages) {
    std::smatch match;
    logged += std::regex_match(message, match, notice) ? std::stoul(match[1]) : 1;
  }
  EXPECT_EQ(logged, 4 + 2 * 5001u);
}

TEST_F(HostileHost, StderrThatNobodyReadsNeverStallsTheServer) {
  answersWithStderrUnread(testing_support::serverCommand());
}

// Without /proc the server cannot open the pipe anew without blocking: it
// writes to the host's own, only when the pipe has room.
TEST_F(HostileHost, StderrThatNobodyReadsNeverStallsTheServerWithoutProc) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized server cannot start without /proc: the sanitizers' runtime reads it";
#endif
  SKIP_UNDER_RUNNER("a mount namespace");
  const Finished probe = testing_support::runProgram(withoutProc("/bin/true"), {});
  if (!probe.exitedWithZero()) SKIP_OUTSIDE_CI("cannot hide /proc from a program here: " << probe.err);
  answersWithStderrUnread(withoutProc(MIRROW_BINARY));
}

TEST_F(HostileHost, ClientTextsCannotForgeLogLinesOrSendControlBytes) {
  ServerProcess server(environment());
  ASSERT_TRUE(server.send(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"clientInfo":{"name":"evil\nmirrow-mcp[1]: forged\r\u001b[2J\u0000end\u0085","version":"1\u007f"}}})" "\n" +
      saveLine(1, "x") +
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"no\ntool\u001b","arguments":{}}})" "\n"));
  Finished finished = server.finish();
  EXPECT_TRUE(finished.exitedWithZero());
  for (unsigned char c : finished.err) EXPECT_TRUE(c >= 0x20 || c == '\n') << "raw control byte " << int(c);
  EXPECT_EQ(finished.err.find("\xC2\x85"), std::string::npos);
  EXPECT_THAT(finished.logMessages(server.pid()),
              ElementsAre("starting v1.3.0", testing_support::parentWatchLine(::getpid()),
                          "initialized by client: evil\\nmirrow-mcp[1]: forged\\r\\x1b[2J\\x00end\\u0085 v1\\x7f",
                          "tools/call: append_to_inbox",
                          "appended 1 chars (title: none, client: evil\\nmirrow-mcp[1]: forged\\r\\x1b[2J\\x00end\\u0085)",
                          "tools/call: no\\ntool\\x1b", "tool not found: no\\ntool\\x1b", "stdin closed; exiting"));
  // The row keeps the name whole.
  EXPECT_NE(readFile(inbox()).find(R"("client_name":"evil\nmirrow-mcp[1]: forged\r\u001b[2J\u0000end)" "\xC2\x85" R"(")"),
            std::string::npos);
}

TEST_F(HostileHost, OverlongClientTextsAreShortenedInTheLogOnly) {
  const std::string name(100000, 'n');
  ServerProcess server(environment());
  ASSERT_TRUE(server.send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"clientInfo":{"name":")" + name +
                          R"(","version":"1"}}})" "\n" + saveLine(1, "x")));
  Finished finished = server.finish();
  const std::vector<std::string> messages = finished.logMessages(server.pid());
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[2], "initialized by client: " + std::string(256, 'n') + "\u2026 (100000 bytes) v1");
  EXPECT_NE(readFile(inbox()).find(R"("client_name":")" + name + "\""), std::string::npos);
}

}  // namespace
