/*
 * Runs line reading and whole-buffer writing over real pipes, with a thread at each end so that
 * neither side can fill or drain the pipe alone. The first tests compare the lines found in a
 * given input, with and without a length limit. The last two make one end wait on a non-blocking
 * pipe. In all of them closing the write end is what lets the reading side finish.
 */
#include "platform/fd_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/posix/descriptor.h"
#include "support/thread_state.h"

namespace platform {
namespace {

// 2^40 bytes, far above any input here, so no line is refused for its length.
constexpr size_t kNoLimit = size_t{1} << 40;
const std::string kSkipped = "<skipped: too long>";

// All lines a LineReader finds in `input`, fed through a real pipe; a line
// refused for its length shows as kSkipped.
std::vector<std::string> linesOf(const std::string& input, size_t maxLineBytes = kNoLimit) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // Written from a second thread because a pipe holds only a limited amount: inputs of several
  // megabytes would block the write forever if reading began only afterwards.
  std::thread writer([&] {
    writeAll(borrowDescriptor(ends[1]), input);
    ::close(ends[1]);
  });
  LineReader reader(borrowDescriptor(ends[0]), maxLineBytes);
  std::vector<std::string> lines;
  std::string line;
  for (LineReader::Next next; (next = reader.next(line)) != LineReader::Next::kEnd;)
    lines.push_back(next == LineReader::Next::kLine ? line : kSkipped);
  writer.join();
  ::close(ends[0]);
  return lines;
}

TEST(LineReader, SplitsAtLineFeedsOnly) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"a\n", {"a"}},
      {"a", {"a"}},  // a last line without LF
      {"a\nb", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"a\r\nb\r\n", {"a\r", "b\r"}},  // CR is the dispatcher's to strip
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& [input, lines] : cases) EXPECT_EQ(linesOf(input), lines);
}

TEST(LineReader, ReadsLinesLongerThanItsChunksAndManyShortOnes) {
  // 5 MiB plus 17 bytes, so the length is no multiple of a power-of-two chunk size and the line's
  // end falls inside a chunk.
  const std::string longLine(5 * 1024 * 1024 + 17, 'x');
  std::string input = longLine + "\n";
  for (int i = 0; i < 10000; ++i) input += std::to_string(i) + "\n";
  std::vector<std::string> lines = linesOf(input + longLine);
  // One long line, 10000 numbers and the long line again without LF; the number i stands at index
  // i + 1.
  ASSERT_EQ(lines.size(), 10002u);
  EXPECT_EQ(lines.front(), longLine);
  EXPECT_EQ(lines[1], "0");
  EXPECT_EQ(lines[10000], "9999");
  EXPECT_EQ(lines.back(), longLine);
}

TEST(LineReader, SkipsLinesLongerThanTheLimitAndReadsOn) {
  const std::string atLimit(100, 'a'), overLimit(101, 'b'), farOver(3 * 1024 * 1024, 'c');
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {atLimit + "\n" + overLimit + "\nnext\n", {atLimit, kSkipped, "next"}},
      {overLimit, {kSkipped}},  // a last line without LF
      {farOver + "\n" + farOver + "\nnext", {kSkipped, kSkipped, "next"}},
      {"x\n" + farOver, {"x", kSkipped}},
  };
  // The limit counts the bytes before the LF: 100 pass, 101 are skipped, and the line after a
  // skipped one is still found.
  for (const auto& [input, lines] : cases) EXPECT_EQ(linesOf(input, 100), lines);
}

using testing_support::threadState;

TEST(LineReader, WaitsForDataOnANonBlockingDescriptor) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  std::atomic<pid_t> readerThread{0};
  std::vector<std::string> lines;
  std::thread reader([&] {
    readerThread = static_cast<pid_t>(::gettid());
    LineReader input(borrowDescriptor(ends[0]), kNoLimit);
    std::string line;
    while (input.next(line) == LineReader::Next::kLine) lines.push_back(line);
  });
  // Nothing to read yet: the reader must wait, not take EAGAIN as the end.
  while (readerThread == 0 || threadState(readerThread) != 'S') std::this_thread::yield();
  writeAll(borrowDescriptor(ends[1]), "late\n");
  ::close(ends[1]);
  // The join must come before the check, since the other thread fills the vector without a lock.
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(lines, std::vector<std::string>{"late"});
}

TEST(WriteAll, WaitsForRoomOnANonBlockingDescriptor) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string bytes(4 * 1024 * 1024, 'w');  // far more than a pipe holds
  std::string received;
  std::thread reader([&] {
    char chunk[65536];
    for (;;) {
      ssize_t got = ::read(ends[0], chunk, sizeof chunk);
      if (got == 0) break;
      if (got > 0) {
        received.append(chunk, static_cast<size_t>(got));
      } else {
        // A failed read is taken to mean an empty pipe, so sleep until there are bytes or the
        // write end is closed; the latter makes the next read return 0.
        pollfd readable = {ends[0], POLLIN, 0};
        ::poll(&readable, 1, -1);
      }
    }
  });
  EXPECT_TRUE(writeAll(borrowDescriptor(ends[1]), bytes));
  // O_NONBLOCK belongs to the open file and so is shared by its duplicates; clearing it to wait
  // would change them too.
  EXPECT_NE(::fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0) << "the descriptor's flags are left alone";
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received, bytes);
}

}  // namespace
}  // namespace platform
