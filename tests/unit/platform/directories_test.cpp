// Making directories with their parents in a real temporary directory: what
// is made and with which bits, what is taken as a directory, and how each
// thing in the way is named, by making and by looking only.
#include "platform/directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/files.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string outcome(const Result<void, MakeDirectoriesFailure>& made) {
  return made ? "ok" : describe(made.error());
}

TEST(MakeDirectories, MakesEveryMissingParentWithTheMode) {
  testing_support::TempDir dir;
  const std::string path = dir / "a/b/c";
  EXPECT_EQ(obstacleToMaking(path), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "a")) << "looking makes nothing";
  ASSERT_EQ(outcome(makeDirectories(path + "/", 0750)), "ok");
  for (const std::string& made : {dir / "a", dir / "a/b", path})
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec)
        << made;
  // Already there, or a symbolic link to a directory: nothing to make.
  EXPECT_EQ(outcome(makeDirectories(path, 0700)), "ok");
  fs::create_directory_symlink(path, dir / "link");
  EXPECT_EQ(obstacleToMaking(dir / "link/d"), std::nullopt);
  EXPECT_EQ(outcome(makeDirectories(dir / "link", 0700)), "ok");
  EXPECT_EQ(outcome(makeDirectories(dir / "link/d", 0700)), "ok");
  EXPECT_TRUE(fs::is_directory(path + "/d"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

TEST(MakeDirectories, NamesWhatStandsInTheWay) {
  struct Case {
    std::string name;
    std::function<void(const testing_support::TempDir&)> plant;
    std::string path;     // made, under the temporary directory
    std::string message;  // after the temporary directory's path
  };
  using testing_support::TempDir;
  const Case cases[] = {
      {"a file", [](const TempDir& d) { testing_support::writeFile(d / "x", ""); }, "x",
       "/x is a regular file, not a directory"},
      {"a file as a parent", [](const TempDir& d) { testing_support::writeFile(d / "x", ""); }, "x/y/z",
       "/x is a regular file, not a directory"},
      {"a FIFO", [](const TempDir& d) { ::mkfifo((d / "x").c_str(), 0600); }, "x", "/x is a FIFO, not a directory"},
      {"a link to nothing", [](const TempDir& d) { fs::create_symlink(d / "gone", d / "x"); }, "x",
       "/x is a symbolic link to nothing, not a directory"},
      {"a link to a link to nothing",
       [](const TempDir& d) {
         fs::create_symlink(d / "gone", d / "x1");
         fs::create_symlink(d / "x1", d / "x");
       },
       "x/y", "/x is a symbolic link to nothing, not a directory"},
      {"a link to a file",
       [](const TempDir& d) {
         testing_support::writeFile(d / "f", "");
         fs::create_symlink(d / "f", d / "x");
       },
       "x", "/x is a symbolic link to a regular file, not a directory"},
      {"a link to itself", [](const TempDir& d) { fs::create_symlink(d / "x", d / "x"); }, "x",
       "/x: stat: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.plant(dir);
    // Found alike by looking only, and by making.
    const std::optional<MakeDirectoriesFailure> obstacle = obstacleToMaking(dir / c.path);
    EXPECT_EQ(obstacle ? describe(*obstacle) : "none", dir.path() + c.message);
    EXPECT_EQ(outcome(makeDirectories(dir / c.path, 0700)), dir.path() + c.message);
    EXPECT_FALSE(testing_support::exists(dir / "gone"));
  }
}

TEST(MakeDirectories, ParentDirectory) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b", "/a"}, {"/a/b//", "/a"}, {"/a", "/"}, {"/", "/"}, {"a/b", "a"}, {"a", "."}};
  for (const auto& [path, parent] : cases) EXPECT_EQ(parentDirectory(path), parent) << path;
}

}  // namespace
}  // namespace platform
