// The environment file that `autodrain on` writes and the systemd unit
// reads: any folder's path comes back unchanged.
#include "cli/autodrain.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(AutodrainSetting, NamesTheFolderAndTheDataHomeInSystemdQuoting) {
  EXPECT_EQ(autodrainSettingText("/home/you/Notes", std::nullopt),
            "# Written by `mirrow-inbox autodrain on`; mirrow-autodrain.service reads it.\n"
            "MIRROW_NOTES_DIR=\"/home/you/Notes\"\n");
  EXPECT_EQ(autodrainSettingText("/n", "/home/you/data"),
            "# Written by `mirrow-inbox autodrain on`; mirrow-autodrain.service reads it.\n"
            "MIRROW_NOTES_DIR=\"/n\"\n"
            "XDG_DATA_HOME=\"/home/you/data\"\n");
  // A backslash takes away the meaning of the characters systemd reads
  // specially inside double quotes.
  EXPECT_EQ(autodrainSettingText("/a \"b\" \\c $HOME `d`", std::nullopt).substr(77),
            "MIRROW_NOTES_DIR=\"/a \\\"b\\\" \\\\c \\$HOME \\`d\\`\"\n");
}

TEST(AutodrainSetting, ReadsBackEveryFolderItWrites) {
  for (const std::string folder : {"/home/you/Notes", "/home/you/My Notes/In \"box\"", "/a\\b", "/$HOME/`x`",
                                   "/caf\xC3\xA9/\xF0\x9F\x93\x9D", "/ends with backslash\\"}) {
    EXPECT_EQ(notesDirectoryIn(autodrainSettingText(folder, "/data")), folder);
  }
  EXPECT_EQ(notesDirectoryIn(""), std::nullopt);
  EXPECT_EQ(notesDirectoryIn("# MIRROW_NOTES_DIR=\"/x\"\n"), std::nullopt);
  EXPECT_EQ(notesDirectoryIn("MIRROW_NOTES_DIRX=\"/x\"\n"), std::nullopt);
}

}  // namespace
}  // namespace cli
