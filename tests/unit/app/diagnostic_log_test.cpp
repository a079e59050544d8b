/*
 * Pins down the format of a log line, the escaping of control characters and the size limit.
 * Escaping and line building are tested as separate functions: diagnosticLine keeps a line feed
 * inside the message, while escapeControlCharacters writes it as a visible \n.
 */
#include "app/diagnostic_log.h"

#include <gtest/gtest.h>
#include <limits.h>

namespace app {
namespace {

TEST(DiagnosticLog, LineIsNamePidMessageAndOneLineFeed) {
  EXPECT_EQ(diagnosticLine(42, "tools/list requested"), "mirrow-mcp[42]: tools/list requested\n");
  EXPECT_EQ(diagnosticLine(7, "caf\xC3\xA9\nsecond line"), "mirrow-mcp[7]: caf\xC3\xA9\nsecond line\n");
}

TEST(DiagnosticLog, EscapesEveryControlCharacterVisibly) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain caf\xC3\xA9 \xF0\x9F\x93\x9D \\n", "plain caf\xC3\xA9 \xF0\x9F\x93\x9D \\n"},
      {"a\nmirrow-mcp[1]: forged\r\n", "a\\nmirrow-mcp[1]: forged\\r\\n"},
      {"tab\there", "tab\\there"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0cut", 7), "nul\\x00cut"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xC2\x85 \xC2\x9B \xC2\x80", "c1 \\u0085 \\u009b \\u0080"},
      {"not c1 \xC2\xA0\xC2\xBF", "not c1 \xC2\xA0\xC2\xBF"},  // no-break space, inverted question mark
  };
  for (const auto& [message, escaped] : cases) EXPECT_EQ(escapeControlCharacters(message), escaped);
}

TEST(DiagnosticLog, LineFitsOnePipeWriteWhateverTheMessage) {
  EXPECT_EQ(diagnosticLine(42, "short"), "mirrow-mcp[42]: short\n");
  // A 4,000-byte line is whole on Linux (macOS cuts at 512: tests/macos).
  EXPECT_EQ(diagnosticLine(42, std::string(3983, 'x')).size(), 4000u);
  const std::string longMessage = std::string(PIPE_BUF, 'x') + "tail";
  const std::string line = diagnosticLine(42, longMessage);
  // The ellipsis takes three bytes and the line feed one, all within PIPE_BUF.
  EXPECT_EQ(line.size(), size_t{PIPE_BUF});
  EXPECT_TRUE(line.ends_with("x\u2026\n")) << line.substr(line.size() - 10);
  // A cut never splits a character.
  const std::string emoji = diagnosticLine(7, std::string(PIPE_BUF - 17, 'a') + "\xF0\x9F\x93\x9D\xF0\x9F\x93\x9D");
  // The 15-byte prefix and the a's fill PIPE_BUF - 2 bytes, so two 4-byte emoji and the line feed
  // would overrun by 7.
  EXPECT_LE(emoji.size(), size_t{PIPE_BUF});
  EXPECT_TRUE(emoji.ends_with("a\u2026\n") || emoji.ends_with("\xF0\x9F\x93\x9D\u2026\n"));
}

}  // namespace
}  // namespace app
