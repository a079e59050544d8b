// The diagnostic log's lines cut at macOS's bound (platform/macos/system_log.cpp),
// built and run here on Linux: a line of up to 512 bytes arrives whole, a
// longer one is cut there.
#include <gtest/gtest.h>

#include <string>

#include "app/diagnostic_log.h"

namespace {

TEST(MacosDiagnosticLine, IsWholeUpTo512BytesAndCutThere) {
  // "mirrow-mcp[42]: " and the line feed take 17 bytes.
  const std::string whole = app::diagnosticLine(42, std::string(483, 'x'));
  EXPECT_EQ(whole.size(), 500u);
  EXPECT_TRUE(whole.ends_with("x\n"));
  const std::string cut = app::diagnosticLine(42, std::string(600, 'x'));
  EXPECT_EQ(cut.size(), 512u);
  EXPECT_TRUE(cut.ends_with("x\u2026\n"));
}

}  // namespace
