#include "platform/fd_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace platform {
namespace {

// All lines a LineReader finds in `input`, fed through a real pipe.
std::vector<std::string> linesOf(const std::string& input) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  std::thread writer([&] {
    writeAll(ends[1], input);
    ::close(ends[1]);
  });
  LineReader reader(ends[0]);
  std::vector<std::string> lines;
  for (std::string line; reader.next(line);) lines.push_back(line);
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
  const std::string longLine(5 * 1024 * 1024 + 17, 'x');
  std::string input = longLine + "\n";
  for (int i = 0; i < 10000; ++i) input += std::to_string(i) + "\n";
  std::vector<std::string> lines = linesOf(input + longLine);
  ASSERT_EQ(lines.size(), 10002u);
  EXPECT_EQ(lines.front(), longLine);
  EXPECT_EQ(lines[1], "0");
  EXPECT_EQ(lines[10000], "9999");
  EXPECT_EQ(lines.back(), longLine);
}

}  // namespace
}  // namespace platform
