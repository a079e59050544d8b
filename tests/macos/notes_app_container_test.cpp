// macOS's notes app container (platform/macos/shared_container.cpp) under the
// save and the tool, built and run here on Linux: in the app-group
// containers the notes app makes its folder and flips the switches in its
// settings, so the save makes nothing there and the answers name the
// settings; under XDG_DATA_HOME it is as on Linux.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <variant>
#include <vector>

#include "build_settings.h"
#include "inbox/append_to_inbox.h"
#include "json/json_reader.h"
#include "platform/shared_container.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testing_support::exists;
using testing_support::writeFile;

// None of these paths is made by the test, so the answers have to come from the path's text and
// HOME.
TEST(MacosNotesAppContainer, IsAFolderOfTheGroupContainers) {
  testing_support::Environment env;
  env.set("HOME", "/Users/me");
  const struct {
    const char* path;
    // True for a direct child of the group containers folder under HOME, however it is spelled: a
    // trailing slash, a doubled slash or a "." changes nothing. The folder itself, anything deeper
    // and another user's home are false.
    bool madeByNotesApp;
  } cases[] = {
      {"/Users/me/Library/Group Containers/ABCDE12345.mirrow", true},
      {"/Users/me/Library/Group Containers/ABCDE12345.mirrow/", true},
      {"/Users/me//Library/Group Containers/./ABCDE12345.mirrow", true},
      {"/Users/me/Library/Group Containers", false},
      {"/Users/me/Library/Group Containers/ABCDE12345.mirrow/inner", false},
      {"/Users/me/.local/share/mirrow", false},
      {"/Users/other/Library/Group Containers/ABCDE12345.mirrow", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::notesAppMakes(c.path), c.madeByNotesApp);
  }
  // The path does begin with HOME here, but a relative HOME still matches nothing.
  env.set("HOME", "relative");
  EXPECT_FALSE(platform::notesAppMakes("relative/Library/Group Containers/ABCDE12345.mirrow"));
}

// The tool as the server builds it, on the shared directory of the environment.
struct Tool {
  // Declared before tool, so it is built first and outlives the callbacks that append to it.
  std::vector<std::string> logged;
  // Both callbacks capture this, so a Tool has to stay where it was built: a copy would log into
  // the first one's list.
  inbox::AppendToInbox tool{[this](std::string_view line) { logged.emplace_back(line); },
                            inbox::ControlFlags(platform::sharedContainer), inbox::WriteRateLimiter(),
                            store::InboxStore(platform::sharedContainer, std::chrono::system_clock::now,
                                              [this](std::string_view line) { logged.emplace_back(line); })};

  inbox::ToolOutcome save() { return tool.run(json::JSONReader().read(R"({"content":"a note"})"), "c", "1"); }
};

// Flattens the outcome to one string, such as "-32003 paused: ...", so a single comparison checks
// code and message.
std::string refusal(const inbox::ToolOutcome& outcome) {
  const auto* error = std::get_if<jsonrpc::RPCError>(&outcome);
  return error ? std::to_string(error->code) + " " + error->message : "saved";
}

TEST(MacosNotesAppContainer, TheSaveMakesNothingThereAndTheAnswersNameTheNotesAppsSettings) {
  testing_support::TempDir home;
  testing_support::Environment env;
  env.set("HOME", home.path().c_str());
  env.set("XDG_DATA_HOME", nullptr);
  // The macro has to be a string literal, as the compiler joins it to the path before it.
  const std::string container = home / "Library/Group Containers/" MIRROW_APP_GROUP_SETTING;
  Tool tool;

  EXPECT_EQ(refusal(tool.save()), "-32005 store_write_failed: open: No such file or directory");
  // Looks at the topmost missing parent, so a save that made only part of the path fails too.
  EXPECT_FALSE(exists(home / "Library"));
  ASSERT_FALSE(tool.logged.empty());
  EXPECT_EQ(tool.logged.front(), "no " + container +
                                     ": the Mirrow notes app makes this folder, its group container, the first time "
                                     "it runs");

  // Plays the notes app's part. mkdir makes one level at a time, so the parents come first.
  ASSERT_EQ(::mkdir((home / "Library").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((home / "Library/Group Containers").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(container.c_str(), 0700), 0);
  // The same Tool now saves: the earlier failure is not remembered.
  EXPECT_EQ(refusal(tool.save()), "saved");
  writeFile(container + "/mcp-paused.flag", "");
  EXPECT_EQ(refusal(tool.save()), "-32003 paused: MCP is paused in Mirrow (Settings → MCP → Resume)");
  // The paused flag is still there, so this also shows that disabled wins over paused.
  writeFile(container + "/mcp-disabled.flag", "");
  EXPECT_EQ(refusal(tool.save()), "-32006 disabled: MCP is disabled in Mirrow (Settings → MCP → Enable)");
}

TEST(MacosNotesAppContainer, UnderXdgDataHomeTheFirstSaveMakesTheFolderAndTheAnswersNameMirrowInbox) {
  testing_support::TempDir home;
  testing_support::Environment env;
  env.set("HOME", home.path().c_str());
  // The data folder does not exist yet either, so the first save has two levels to make.
  env.set("XDG_DATA_HOME", (home / "data").c_str());
  const std::string container = home / "data/" MIRROW_APP_GROUP_SETTING;
  Tool tool;

  EXPECT_EQ(refusal(tool.save()), "saved");
  EXPECT_TRUE(exists(container + "/inbox-pending.jsonl"));
  // The code and reason match those in the group container; only the advice in parentheses
  // differs.
  writeFile(container + "/mcp-paused.flag", "");
  EXPECT_EQ(refusal(tool.save()), "-32003 paused: MCP is paused in Mirrow (run mirrow-inbox resume)");
  writeFile(container + "/mcp-disabled.flag", "");
  EXPECT_EQ(refusal(tool.save()), "-32006 disabled: MCP is disabled in Mirrow (run mirrow-inbox enable)");
}

}  // namespace
