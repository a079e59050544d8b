/*
 * Checks how the server version is chosen from an optional setting, and the basic form of a log
 * line.
 */
#include "app/server_version.h"

#include <gtest/gtest.h>

#include "app/diagnostic_log.h"

namespace app {
namespace {

TEST(ServerVersion, UsesTheSettingUnchangedWhenGivenElseTheDefault) {
  EXPECT_EQ(serverVersionFrom(std::nullopt), "1.3.0");
  EXPECT_EQ(serverVersionFrom("2.0.1-beta"), "2.0.1-beta");
  // An empty setting still counts as given; only nullopt selects the default.
  EXPECT_EQ(serverVersionFrom(""), "");
}

TEST(DiagnosticLog, LineIsNamePidMessageAndOneLineFeed) {
  EXPECT_EQ(diagnosticLine(42, "tools/list requested"), "mirrow-mcp[42]: tools/list requested\n");
  EXPECT_EQ(diagnosticLine(7, "caf\xC3\xA9\nsecond line"), "mirrow-mcp[7]: caf\xC3\xA9\nsecond line\n");
}

}  // namespace
}  // namespace app
