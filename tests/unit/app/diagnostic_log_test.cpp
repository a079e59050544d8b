#include "app/diagnostic_log.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DiagnosticLog, LineIsNamePidMessageAndOneLineFeed) {
  EXPECT_EQ(diagnosticLine(42, "tools/list requested"), "mirrow-mcp[42]: tools/list requested\n");
  EXPECT_EQ(diagnosticLine(7, "caf\xC3\xA9\nsecond line"), "mirrow-mcp[7]: caf\xC3\xA9\nsecond line\n");
}

}  // namespace
}  // namespace app
