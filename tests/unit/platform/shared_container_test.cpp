/*
 * Checks how the container's path is chosen from two values: an absolute XDG_DATA_HOME wins, then
 * an absolute home directory with a fixed path below it, and otherwise there is none. Most tests
 * pass the values in directly; the last sets the process's environment and calls the version that
 * reads it.
 */
#include "platform/shared_container.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "build_settings.h"
#include "support/environment.h"

namespace platform {
namespace {

TEST(SharedContainer, PrefersAnAbsoluteXDGDataHome) {
  EXPECT_EQ(sharedContainerFrom("/data", "/home/me", "mirrow"), "/data/mirrow");
  EXPECT_EQ(sharedContainerFrom("/data/", "/home/me", "mirrow"), "/data/mirrow");
  EXPECT_EQ(sharedContainerFrom("/data", nullptr, "group.x"), "/data/group.x");
  // The root already ends in a slash, so none is added: "/mirrow", not "//mirrow".
  EXPECT_EQ(sharedContainerFrom("/", nullptr, "mirrow"), "/mirrow");
}

TEST(SharedContainer, FallsBackToHomeWhenXDGDataHomeIsUnusable) {
  // The cast gives the list one element type; a bare nullptr beside string literals would leave it
  // impossible to deduce. The "~" is not expanded, so "~/data" counts as relative.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/data", "~/data"}) {
    SCOPED_TRACE(xdg ? xdg : "(unset)");
    EXPECT_EQ(sharedContainerFrom(xdg, "/home/me", "mirrow"), "/home/me/.local/share/mirrow");
    EXPECT_EQ(sharedContainerFrom(xdg, "/home/me/", "mirrow"), "/home/me/.local/share/mirrow");
  }
}

TEST(SharedContainer, IsNoneWithoutAUsableValue) {
  for (const char* home : {static_cast<const char*>(nullptr), "", "home/me", "."}) {
    SCOPED_TRACE(home ? home : "(unset)");
    EXPECT_EQ(sharedContainerFrom(nullptr, home, "mirrow"), std::nullopt);
    EXPECT_EQ(sharedContainerFrom("", home, "mirrow"), std::nullopt);
    // A relative value on both sides gives none rather than a path that depends on the working
    // directory.
    EXPECT_EQ(sharedContainerFrom("rel", home, "mirrow"), std::nullopt);
  }
}

// macOS's rule, through the same code as Linux's: the app-group container
// under the home directory, unless XDG_DATA_HOME says otherwise.
TEST(SharedContainer, OnMacosIsTheGroupContainerUnlessXDGDataHomeIsSet) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> container;
  };
  const Case cases[] = {
      {nullptr, "/Users/me", "/Users/me/Library/Group Containers/group.notes"},
      {nullptr, "/Users/me/", "/Users/me/Library/Group Containers/group.notes"},
      {"", "/Users/me", "/Users/me/Library/Group Containers/group.notes"},
      {"relative", "/Users/me", "/Users/me/Library/Group Containers/group.notes"},
      {"/tmp/t", "/Users/me", "/tmp/t/group.notes"},
      {"/tmp/t", nullptr, "/tmp/t/group.notes"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "Users/me", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + ", " + (c.home ? c.home : "(unset)"));
    // The fourth argument replaces only the part below the home directory; an absolute
    // XDG_DATA_HOME is used without it, as the "/tmp/t" rows show.
    EXPECT_EQ(sharedContainerFrom(c.xdg, c.home, "group.notes", kMacosDataUnderHome), c.container);
  }
}

TEST(SharedContainer, ReadsTheEnvironmentAfreshOnEveryCall) {
  const std::string group = MIRROW_APP_GROUP_SETTING;
  testing_support::Environment env;
  env.set("XDG_DATA_HOME", "/x");
  env.set("HOME", "/h");
  EXPECT_EQ(sharedContainer(), "/x/" + group);
  env.set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(sharedContainer(), "/h/.local/share/" + group);
  // XDG_DATA_HOME is still unset here, so an empty HOME leaves nothing to build on.
  env.set("HOME", "");
  EXPECT_EQ(sharedContainer(), std::nullopt);
  env.set("XDG_DATA_HOME", "/y");
  EXPECT_EQ(sharedContainer(), "/y/" + group);
}

}  // namespace
}  // namespace platform
