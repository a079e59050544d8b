/*
 * Checks that a given version is passed through as it is, even when empty, and that only nullopt
 * selects the default.
 */
#include "platform/server_version.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ServerVersion, UsesTheSettingUnchangedWhenGivenElseTheDefault) {
  EXPECT_EQ(serverVersionFrom(std::nullopt), "1.3.0");
  EXPECT_EQ(serverVersionFrom("2.0.1-beta"), "2.0.1-beta");
  EXPECT_EQ(serverVersionFrom(""), "");
}

}  // namespace
}  // namespace platform
