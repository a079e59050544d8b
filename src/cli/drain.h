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
#include "platform/file.h"
#include "platform/file_lock.h"

namespace cli {

// The locks that keep drains apart, each an exclusive lock held for as long
// as the object lives. The system lets a lock go with the process that holds
// it, however it ends (SIGKILL too), so none outlives its drain.
class DrainLock {
 public:
  // Drains run one at a time: each holds the lock on the shared directory
  // itself (on macOS and Windows on kDrainLockFileName in it) while it works. `rm`
  // holds it too, so that it never takes out a note that a running drain
  // has already read (and would still export). The holder writes who it is
  // and its `activity` ("drain --to DIR", "rm ID") into kDrainHolderFileName.
  // Waits while another drain (or rm) holds it, at most as long as a save
  // waits for the inbox (store::kLockWait), saying so on a terminal; then
  // fails naming the holder (one stopped, or hung on a dead network folder).
  static Outcome<DrainLock> take(const SharedDirectory& directory, const std::string& activity,
                                 const Output& output);

  // One `drain --follow` at a time: two would split the notes between their
  // targets. The lock is on kFollowerLockFileName in the shared directory,
  // which names the process holding it and its `target`. Not waited for: a
  // second follower fails, naming the first.
  static Outcome<DrainLock> takeForFollower(const SharedDirectory& directory, const std::string& target);

 private:
  DrainLock(platform::File file, platform::FileLock lock) : file_(std::move(file)), lock_(std::move(lock)) {}

  platform::File file_;
  platform::FileLock lock_;  // let go before the file closes
};

// The file in the shared directory whose lock a running drain (or rm)
// holds where the directory itself is not locked (macOS, Windows).
inline constexpr std::string_view kDrainLockFileName = "drain.lock";

// The file in the shared directory that names the drain (or rm) holding
// the drain lock, for those who wait for it.
inline constexpr std::string_view kDrainHolderFileName = "drain.holder";

// The file in the shared directory whose lock the running follower holds.
inline constexpr std::string_view kFollowerLockFileName = "drain-follow.lock";

// The file beside the exports that takes every entry that is not exported
// as such: audit rows (in a directory drain) and unreadable or torn lines.
inline constexpr std::string_view kSetAsideFileName = "mirrow-set-aside.jsonl";

// How a drain tells what it did: each exported file and a summary, or with
// `json` one JSON object ({"exported":[paths],"set_aside":N,
// "skipped_duplicates":N}: the files it wrote to, the entries set aside, the
// entries an earlier drain had already exported). Printed only once the
// inbox's lock is let go. A drain of a follower (`following`) tells only what
// it moved: each note's file, the summary only for rows onto a file or
// entries set aside, and nothing at all when it found nothing.
struct DrainOptions {
  bool json = false;
  bool following = false;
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
// fails (its failure). A failure at once when another follower runs;
// `target` (the --to or --jsonl given) is what it is told of this one. On a
// terminal it first says what it follows, where it writes and how to stop it.
Status followDrains(const std::string& target, const std::function<Status()>& drainOnce, const Output& output);

}  // namespace cli
