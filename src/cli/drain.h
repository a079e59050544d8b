// The drain: moves every pending entry out of inbox-pending.jsonl, into one
// Markdown file per note in a directory, or verbatim onto a JSON-lines file.
// Crash-safe: the exports are written and flushed (files, then their
// directory) before the pending file is emptied, under the exclusive lock, and
// flushed; a re-run after a crash finds what was already exported (a note by
// its whole text, a line at the end of a target by its bytes) instead of
// writing it twice.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "cli/shared_directory.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace cli {

// Drains run one at a time: each holds an exclusive flock on the shared
// directory itself for as long as it works. `rm` holds it too, so that it
// never takes out a note that a running drain has already read (and would
// still export). Held for as long as the object lives.
class DrainLock {
 public:
  // Waits until no other drain (or rm) holds the lock.
  static Outcome<DrainLock> take(const SharedDirectory& directory);

 private:
  explicit DrainLock(platform::UniqueFd directory)
      : directory_(std::move(directory)), lock_(directory_.get(), platform::FileLock::Kind::kExclusive) {}

  platform::UniqueFd directory_;
  platform::FileLock lock_;  // let go before the descriptor closes
};

// The file beside the exports that takes every entry that is not exported
// as such: audit rows (in a directory drain) and unreadable or torn lines.
inline constexpr std::string_view kSetAsideFileName = "mirrow-set-aside.jsonl";

// How a drain tells what it did: each exported file and a summary, or with
// `json` one JSON object ({"exported":[paths],"set_aside":N,
// "skipped_duplicates":N}: the files it wrote to, the entries set aside, the
// entries an earlier drain had already exported). Printed only once the
// inbox's lock is let go.
struct DrainOptions {
  bool json = false;
  const Output& output;
};

// `mirrow-inbox drain --to DIRECTORY`.
Status drainToDirectory(const std::string& directory, const DrainOptions& options);

// `mirrow-inbox drain --jsonl FILE`: rows appended to FILE, unreadable lines
// to the set-aside file in FILE's directory.
Status drainToJsonLines(const std::string& file, const DrainOptions& options);

// `--follow`: runs `drainOnce` now and again after each change of the
// pending file that leaves something in it (inotify), until SIGINT, SIGTERM
// or SIGHUP (done; a drain under way is finished first), or until a drain
// fails (its failure).
Status followDrains(const std::function<Status()>& drainOnce);

}  // namespace cli
