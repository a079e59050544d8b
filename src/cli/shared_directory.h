// The shared directory as mirrow-inbox finds it: the server's own lookup
// (platform::sharedContainer), whether it exists, and whether the user's
// XDG_DATA_HOME is one a host would not pass on to the server
// (platform::dataHomeForHosts).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/output.h"

namespace cli {

struct SharedDirectory {
  std::string path;

  // The path of `fileName` inside the directory.
  std::string operator/(std::string_view fileName) const;
};

// The directory the server would use, or the failure to explain when the
// environment gives none.
Outcome<SharedDirectory> locateSharedDirectory();

// The same, and a failure pointing at `mirrow-inbox init` when it does not
// exist (or is not a directory).
Outcome<SharedDirectory> existingSharedDirectory();

// The same, and a failure naming the owner when another user owns it: its
// notes are not this user's to list, show, remove, drain or watch (the
// server refuses such an inbox too). Each of those subcommands starts here.
Outcome<SharedDirectory> ownSharedDirectory();

// What to tell the user when another user owns the directory at `path`
// (XDG_DATA_HOME pointed into someone else's folder), naming the owner by
// user id, or nothing.
std::optional<std::string> ownedByAnotherUser(const std::string& path);

// Whether `path` is an existing directory (following symbolic links).
bool isDirectory(const std::string& path);

// What to tell the user when other users can write to the directory at
// `path` (one of them could put a file of his own in the inbox's place), or
// nothing.
std::optional<std::string> othersCanWrite(const std::string& path);

// The `env` entry that makes a host's server use `xdgDataHome`: in a JSON
// configuration, and in a TOML one.
std::string jsonEnvEntry(std::string_view xdgDataHome);
std::string tomlEnvEntry(std::string_view xdgDataHome);

}  // namespace cli
