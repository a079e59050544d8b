#include "cli/drain.h"

#include <filesystem>
#include <functional>
#include <optional>

#include "cli/drain_exports.h"
#include "cli/file_io.h"
#include "cli/inbox_events.h"
#include "cli/pending_file.h"
#include "cli/shared_directory.h"
#include "json/json_writer.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/system_log.h"
#include "store/inbox_store.h"

namespace cli {

namespace {

// Tells what a drain did (DrainOptions says how).
void printReport(const DrainReport& report, const DrainOptions& options) {
  const Output& output = options.output;
  if (options.json) {
    json::JSONWriter out;
    out.beginObject();
    out.key("exported").beginArray();
    for (const std::string& path : report.exported) out.string(path);
    out.endArray();
    out.key("set_aside").integer(static_cast<int64_t>(report.setAside));
    out.key("skipped_duplicates").integer(static_cast<int64_t>(report.skippedDuplicates));
    out.endObject();
    output.print(out.text());
    return;
  }
  for (const std::string& line : report.lines) output.print(line);
  // A follower's lines name each note it moved; the summary is for what they
  // do not name.
  if (!options.following || report.lines.empty() || report.setAside > 0) output.print(report.summary);
}

// Takes every entry out of the inbox in two rounds, streaming the file (one
// chunk and the longest line in memory). First the whole lines there now,
// each chunk read under the shared lock alone, are exported and flushed
// while saves go on. Then, under the exclusive lock, the lines saved
// meanwhile are exported too, and the file is emptied only when every entry
// is exported and flushed. Exporting finds what is already there, so a file
// drained or replaced meanwhile is simply gone through again. Drains run
// one at a time (a flock on the shared directory). Prints nothing until the
// locks are let go: a reader that stops reading must not hold up saves.
Status drainWith(const DrainOptions& options, Export& exporter, const std::string& activity) {
  DrainReport report;
  report.summary = "no notes pending";
  bool any = false;  // an entry was pending
  {
    auto located = ownSharedDirectory();
    if (!located) return std::move(located).error();
    auto oneDrainAtATime = DrainLock::take(*located, activity, options.output);
    if (!oneDrainAtATime) return std::move(oneDrainAtATime).error();

    const auto exportEntry = [&](const PendingFile& inbox, const PendingEntry& entry) {
      any = true;
      return exporter.add(inbox, entry);
    };
    const auto fail = [](Failure failure) {
      failure.aftermath.push_back("nothing was taken out of the inbox");
      return failure;
    };

    auto first = PendingFile::open(*located, PendingFile::Access::kLook);
    if (!first) return std::move(first).error();
    first->unlock();
    uint64_t exportedUpTo = 0;  // the end of the whole lines exported in the first round
    auto exported = first->forEachEntry(true, [&](const PendingEntry& entry) -> Status {
      if (entry.torn) return {};  // a save that died, or one being written: the second round sees
      exportedUpTo = entry.offset + entry.bytes.size() + 1;
      return exportEntry(*first, entry);
    });
    if (exported) exported = exporter.flush();
    if (!exported) return fail(std::move(exported).error());

    auto inbox = PendingFile::open(*located, PendingFile::Access::kEmpty);
    if (!inbox) return std::move(inbox).error();
    const bool grewOnly = first->exists() && inbox->exists() && first->identity() == inbox->identity() &&
                          inbox->size() >= exportedUpTo;
    exported = inbox->forEachEntry(false, [&](const PendingEntry& entry) { return exportEntry(*inbox, entry); },
                                   grewOnly ? exportedUpTo : 0);
    if (exported && any) exported = exporter.flush();
    if (!exported) return fail(std::move(exported).error());
    if (any) report = exporter.report();
    if (auto emptied = inbox->empty(); !emptied) {
      Failure failure = std::move(emptied).error();
      failure.aftermath.push_back(
          "the notes were exported but are still pending too; a new drain will not export them twice");
      return failure;
    }
  }
  // A follower's wake that found nothing says nothing.
  if (options.following && !any) return {};
  printReport(report, options);
  return {};
}

// `path` from the root, to tell where something is; as given when the
// working directory cannot be found.
std::string absolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Who holds a lock, as the holder wrote itself down in `file` (the one at
// `path`), in brackets: " (process 12: ...)"; nothing when it has not yet
// (it has only just taken the lock) or the file cannot be read.
std::string holderNamedIn(platform::FileRef file, const std::string& path) {
  auto text = readWhole(file, path, 4096);
  std::string who = text ? std::move(*text) : std::string();
  while (!who.empty() && who.back() == '\n') who.pop_back();
  return who.empty() ? std::string() : " (" + displayText(who) + ")";
}

// The drain as the holder of the drain lock names itself.
std::string drainActivity(const DrainOptions& options, const char* to, const std::string& target) {
  return std::string("drain ") + (options.following ? "--follow " : "") + to + " " + absolutePath(target);
}

}  // namespace

Outcome<DrainLock> DrainLock::take(const SharedDirectory& directory, const std::string& activity,
                                   const Output& output) {
  auto lockable = platform::openDirectoryLock(directory.path, kDrainLockFileName);
  if (!lockable) return systemFailure(directory.path, "open", lockable.error());
  const std::string holderPath = directory / kDrainHolderFileName;
  const auto holder = [&] {
    auto holderFile = platform::openLockFile(holderPath);
    return "another drain or rm" + (holderFile ? holderNamedIn(*holderFile, holderPath) : std::string());
  };
  const auto deadline = std::chrono::steady_clock::now() + store::kLockWait;
  std::optional<platform::FileLock> lock;
  lock.emplace(*lockable, platform::FileLock::Kind::kExclusive, std::chrono::milliseconds(0));
  if (lock->heldElsewhere()) {
    const std::string seconds = std::to_string(store::kLockWait.count() / 1000) + " s";
    if (output.terminal()) output.error("waiting for " + holder() + " to finish (at most " + seconds + ")");
    lock.emplace(*lockable, platform::FileLock::Kind::kExclusive, platform::remainingUntil(deadline));
    if (lock->heldElsewhere())
      return Failure(holder() + " still holds " + directory.path + " after " + seconds +
                     "; it may be stopped or hung: end it, then try again");
  }
  if (lock->error()) return systemFailure(directory.path, "flock", *lock->error());
  DrainLock taken(std::move(*lockable), std::move(*lock));
  // Best effort: a waiter that cannot read it names no one.
  if (auto holderFile = platform::openLockFile(holderPath)) {
    const std::string who = "process " + std::to_string(platform::currentProcessId()) + ": " + activity + "\n";
    if (platform::truncateFile(*holderFile, 0)) (void)platform::appendAll(*holderFile, who);
  }
  return taken;
}

Outcome<DrainLock> DrainLock::takeForFollower(const SharedDirectory& directory, const std::string& target) {
  const std::string path = directory / kFollowerLockFileName;
  auto lockable = platform::openLockFile(path);
  if (!lockable) return systemFailure(path, "open", lockable.error());
  platform::FileLock lock(*lockable, platform::FileLock::Kind::kExclusive, std::chrono::milliseconds(0));
  DrainLock taken(std::move(*lockable), std::move(lock));
  if (taken.lock_.heldElsewhere()) {
    // The other follower wrote who it is once it held the lock (nothing yet,
    // when it has only just taken it).
    return Failure("another `mirrow-inbox drain --follow` is running" + holderNamedIn(taken.file_, path) +
                   "; stop it first: two would split the notes between them");
  }
  if (taken.lock_.error()) return systemFailure(path, "flock", *taken.lock_.error());
  // Who holds it, in place of what a follower that died left there.
  const std::string who =
      "process " + std::to_string(platform::currentProcessId()) + ", to " + absolutePath(target) + "\n";
  if (auto cut = platform::truncateFile(taken.file_, 0); !cut) return systemFailure(path, "ftruncate", cut.error());
  if (auto written = platform::appendAll(taken.file_, who); !written)
    return systemFailure(path, "write", written.error());
  return taken;
}

Status drainToDirectory(const std::string& directory, const DrainOptions& options) {
  return drainWith(options, *exportToDirectory(directory), drainActivity(options, "--to", directory));
}

Status drainToJsonLines(const std::string& file, const DrainOptions& options) {
  return drainWith(options, *exportToJsonLines(file), drainActivity(options, "--jsonl", file));
}

Status followDrains(const std::string& target, const std::function<Status()>& drainOnce, const Output& output) {
  auto located = ownSharedDirectory();
  if (!located) return std::move(located).error();
  std::optional<DrainLock> oneFollowerAtATime;
  const auto takeFollowerLock = [&]() -> Status {
    auto taken = DrainLock::takeForFollower(*located, target);
    if (!taken) return std::move(taken).error();
    oneFollowerAtATime.emplace(std::move(*taken));
    return {};
  };
  if (auto held = takeFollowerLock(); !held) return held;
  // Watching starts before the first drain, so a note saved during it is
  // drained next.
  auto events = InboxEvents::open(*located);
  if (!events) return std::move(events).error();
  const std::string inbox = *located / store::kInboxFileName;
  // Someone watching learns at once that it runs; the journal gets the notes only.
  if (output.terminal())
    output.print("following " + inbox + ": each note saved is moved to " + absolutePath(target) +
                 " (Ctrl-C stops)");
  // Our own drain wakes us too (it opens the file for writing and empties
  // it): only a file with something in it is drained. The drain itself
  // reads it under the lock.
  const auto holdsSomething = [&] {
    auto status = platform::statusAt(inbox);
    return status && status->size > 0;
  };
  for (bool drainNow = true;;) {
    if (drainNow || holdsSomething()) {
      if (auto drained = drainOnce(); !drained) return drained;
    }
    drainNow = false;
    auto next = events->next();
    if (!next) return std::move(next).error();
    // A stop signal is taken only here, between two drains.
    if (*next == InboxEvents::Event::kStopped) return {};
    if (*next != InboxEvents::Event::kGone) continue;
    // Removed or moved away (its lock file with it): the next save makes it
    // again, and the follower goes on there, one follower at a time again.
    output.error(events->goneFailure().message + "; waiting for it to be made again");
    oneFollowerAtATime.reset();
    next = events->next();
    if (!next) return std::move(next).error();
    if (*next == InboxEvents::Event::kStopped) return {};
    if (auto held = takeFollowerLock(); !held) return held;
    output.error("following " + inbox + " again");
    drainNow = true;
  }
}

}  // namespace cli
