/*
 * Creates uniquely named directories under the system's temporary directory and deletes them on
 * destruction, ignoring the errors that permission changes and removal report.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mirrow-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern must be writable and afterwards holds the real
  // path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only entries behind; make them removable first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add |
                                     std::filesystem::perm_options::nofollow,
                                 ignored);
  std::filesystem::remove_all(path_, ignored);
}

// The base class has already made the directory, so operator/ can be used here.
SharedDir::SharedDir() : container_(*this / "mirrow") { std::filesystem::create_directory(container_); }

platform::ContainerLookup SharedDir::lookup() const {
  // The lambda holds its own copy of the path and does not refer to this object.
  return [dir = container_] { return std::optional<std::string>(dir); };
}

}  // namespace testing_support
