// TempDir: a temporary directory for one test, removed with everything in
// it, and SharedDir: one that holds the notes app's shared directory.
#pragma once

#include <string>

#include "platform/services.h"

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A temporary directory holding the shared directory "mirrow", as
// $XDG_DATA_HOME would.
class SharedDir : public TempDir {
 public:
  SharedDir();

  const std::string& container() const { return container_; }
  std::string inbox() const { return container_ + "/inbox-pending.jsonl"; }
  // A lookup that yields the shared directory.
  platform::ContainerLookup lookup() const;

 private:
  std::string container_;
};

}  // namespace testing_support
