// The user's marker files, on a real temporary directory.
#include "inbox/control_flags.h"

#include <filesystem>
#include <functional>
#include <fstream>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace inbox {
namespace {

namespace fs = std::filesystem;

class ControlFlagsTest : public ::testing::Test {
 protected:
  // Static, so the lambdas in the case table can call it without capturing the fixture.
  static void writeFile(const fs::path& path, const std::string& content) {
    testing_support::writeFile(path, content);
  }

  // The order of these members matters: container is initialised from root, and flags reads
  // container through this. The lookup runs at query time, so a test can point flags at another
  // directory just by assigning container.
  testing_support::SharedDir root;
  fs::path container = root.container();
  std::optional<std::string> lookedUp() const { return container.string(); }
  ControlFlags flags{[this] { return lookedUp(); }};
};

// Pairs a marker's file name with the query it must switch on and the query it must leave alone,
// so both flags go through the same cases.
struct Marker {
  const char* fileName;
  bool (ControlFlags::*query)() const;
  bool (ControlFlags::*otherQuery)() const;
};

const Marker kMarkers[] = {
    {"mcp-disabled.flag", &ControlFlags::isDisabled, &ControlFlags::isPaused},
    {"mcp-paused.flag", &ControlFlags::isPaused, &ControlFlags::isDisabled},
};

// Only whether stat succeeds counts, not what the entry is or holds: a file saying false still
// sets the flag. Since stat follows links, a dangling symlink reads as absent while a link to a
// file or directory counts.
TEST_F(ControlFlagsTest, AnyEntryThatStatFindsSetsTheFlag) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& marker)> make;
    bool set;
  };
  const Case cases[] = {
      {"absent", [](const fs::path&) {}, false},
      {"empty file", [](const fs::path& m) { writeFile(m, ""); }, true},
      {"file saying false", [](const fs::path& m) { writeFile(m, "false"); }, true},
      {"directory", [](const fs::path& m) { fs::create_directory(m); }, true},
      {"dangling symlink", [](const fs::path& m) { fs::create_symlink(m.parent_path() / "gone", m); }, false},
      {"symlink to a file",
       [](const fs::path& m) {
         writeFile(m.parent_path() / "target", "");
         fs::create_symlink(m.parent_path() / "target", m);
       },
       true},
      {"symlink to a directory", [](const fs::path& m) { fs::create_directory_symlink(m.parent_path(), m); }, true},
  };
  for (const Marker& marker : kMarkers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(marker.fileName) + ": " + c.name);
      c.make(container / marker.fileName);
      EXPECT_EQ((flags.*marker.query)(), c.set);
      EXPECT_FALSE((flags.*marker.otherQuery)());
      // Empties the container for the next case, including the extra target file one case leaves.
      // remove_all deletes a symlink itself and does not follow it, which matters for the link
      // that points back at the container.
      fs::remove_all(container);
      fs::create_directory(container);
    }
  }
}

TEST_F(ControlFlagsTest, NoContainerReadsAsNeitherFlag) {
  // Both markers do exist on disk, so the two false answers can only come from the lookup that
  // returns nothing.
  writeFile(container / "mcp-disabled.flag", "");
  writeFile(container / "mcp-paused.flag", "");
  const ControlFlags withoutContainer([] { return std::optional<std::string>(); });
  EXPECT_FALSE(withoutContainer.isDisabled());
  EXPECT_FALSE(withoutContainer.isPaused());
}

TEST_F(ControlFlagsTest, EveryQueryLooksAgain) {
  // One ControlFlags object sees the marker absent, present and absent again, so an answer
  // remembered in either direction would fail here.
  for (const Marker& marker : kMarkers) {
    SCOPED_TRACE(marker.fileName);
    const fs::path path = container / marker.fileName;
    EXPECT_FALSE((flags.*marker.query)());
    writeFile(path, "");
    EXPECT_TRUE((flags.*marker.query)());
    fs::remove(path);
    EXPECT_FALSE((flags.*marker.query)());
  }
}

TEST_F(ControlFlagsTest, ContainerIsLookedUpOnEveryQuery) {
  const fs::path other = root / "other";
  fs::create_directory(other);
  writeFile(other / "mcp-paused.flag", "");

  // This first query matters: a container path kept from it would still lead to the empty
  // directory after the assignment below.
  EXPECT_FALSE(flags.isPaused());
  container = other;
  EXPECT_TRUE(flags.isPaused());
}

TEST_F(ControlFlagsTest, MarkersOutsideTheContainerHaveNoEffect) {
  // The parent, a sibling and a child of the container: the search goes neither up, sideways nor
  // down.
  const fs::path elsewhere[] = {root.path(), root / "sibling", container / "nested"};
  for (const fs::path& directory : elsewhere) {
    fs::create_directories(directory);
    writeFile(directory / "mcp-disabled.flag", "");
    writeFile(directory / "mcp-paused.flag", "");
  }
  // Near misses inside the container itself: a longer name and one in other letter case.
  writeFile(container / "mcp-disabled.flag.bak", "");
  writeFile(container / "MCP-PAUSED.FLAG", "");
  EXPECT_FALSE(flags.isDisabled());
  EXPECT_FALSE(flags.isPaused());
}

}  // namespace
}  // namespace inbox
