// macOS's shared directory (platform/macos/shared_container.cpp on the rule both
// systems share), built and run here on Linux: where the server saves
// without XDG_DATA_HOME, and when status must tell the user to give it to
// hosts.
#include "platform/shared_container.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "support/environment.h"

namespace platform {
namespace {

TEST(MacosSharedContainer, IsTheGroupContainerAndHostsNeedAnyOtherDataHome) {
  const std::string group = MIRROW_APP_GROUP_SETTING;
  testing_support::Environment env;
  env.set("HOME", "/Users/me");
  env.set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(sharedContainer(), "/Users/me/Library/Group Containers/" + group);
  EXPECT_EQ(kDefaultDataHome, std::string_view("~/Library/Group Containers"));
  struct Case {
    const char* xdgDataHome;
    bool hostsNeedIt;  // a host's server, started without it, would save elsewhere
  };
  const Case cases[] = {
      {"/Users/me/Library/Group Containers", false},
      {"/Users/me/Library/Group Containers/", false},
      {"/Users/me/.local/share", true},
      {"/Volumes/Notes", true},
      {"relative", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdgDataHome);
    env.set("XDG_DATA_HOME", c.xdgDataHome);
    EXPECT_EQ(dataHomeForHosts(), c.hostsNeedIt ? std::optional<std::string>(c.xdgDataHome) : std::nullopt);
  }
}

}  // namespace
}  // namespace platform
