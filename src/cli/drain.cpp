#include "cli/drain.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "cli/file_io.h"
#include "cli/inbox_events.h"
#include "cli/markdown_export.h"
#include "cli/pending_file.h"
#include "cli/shared_directory.h"
#include "json/json_writer.h"
#include "platform/fd_io.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/locked_file.h"
#include "platform/regular_file.h"
#include "platform/shared_container.h"
#include "platform/system_log.h"
#include "platform/unique_fd.h"
#include "platform/write_behind.h"
#include "store/inbox_store.h"

namespace cli {

namespace {

// Exported notes are as private as the inbox they come from.
constexpr int kExportMode = 0600;
// How many names a note may try when earlier ones hold other notes (rows
// sharing its row id): far more than a restored backup or two give.
constexpr int kMaxNamesPerNote = 100;

// A file a drain appends lines to (the --jsonl FILE, the set-aside file),
// opened and checked before anything is written to it: never through a
// symbolic link, only a regular file, never the inbox itself. It skips the
// lines an earlier drain appended and then died before emptying the inbox:
// such a drain wrote some of today's entries as the last lines of the file,
// so only as many bytes at its end as the inbox holds are looked at, never
// the whole file, and only where each line starts (and its hash) is kept.
class LineAppender {
 public:
  static Outcome<LineAppender> open(const std::string& path, const PendingFile& inbox) {
    // Windows' NUL, CON, COM1... are never opened: the rows would go to
    // nothing, the console or a serial port.
    if (platform::namesReservedDevice(path)) return Failure(path + ": a device, not a regular file");
    // Never through a symbolic link (/dev/stdout is one).
    auto opened = platform::openToAppend(path, kExportMode);
    if (!opened) {
      Failure failure = systemFailure(path, "open", opened.error());
      if (opened.error() == ELOOP) failure.message += " (a symbolic link; give the file it points to)";
      return failure;
    }
    LineAppender appender(path);
    appender.fd_ = std::move(opened->fd);
    // A device (/dev/zero, /dev/full), a FIFO or a socket is no file to keep rows in.
    if (!opened->regular) return Failure(path + ": not a regular file");
    // Appending to the inbox itself would lose the rows when it is emptied.
    if (inbox.exists() && opened->identity == inbox.identity()) return Failure(path + ": is the inbox itself");
    appender.sizeBefore_ = appender.end_ = opened->size;
    appender.writeBehind_ = platform::WriteBehind(opened->size);
    if (auto indexed = appender.indexLastLines(static_cast<int64_t>(inbox.size()) + 1); !indexed)
      return indexed.error();
    return appender;
  }

  // Appends the entry as one line, unless it is one of the last lines an
  // earlier drain left, or a row appended already by this one (the same row
  // twice is one). Another line stands for itself each time.
  Status append(const PendingEntry& entry) {
    const bool isRow = entry.row && !entry.torn;
    auto found = find(entry.bytes, isRow);
    if (!found) return found.error();
    if (*found) return {};
    std::string text;
    // A line cut short by a crash must not swallow the first new one.
    if (endsUnterminated_) text.push_back('\n');
    const int64_t lineStart = end_ + static_cast<int64_t>(text.size());
    text += entry.bytes;
    text.push_back('\n');
    if (auto written = platform::appendAll(fd_.get(), text); !written) {
      // Take back what this drain appended, so the file holds whole lines only.
      if (platform::truncateFile(fd_.get(), sizeBefore_)) (void)platform::flushFile(fd_.get(), kExportFlush);
      return systemFailure(path_, "write", written.error());
    }
    end_ += static_cast<int64_t>(text.size());
    writeBehind_.appended(fd_.get(), end_);
    endsUnterminated_ = false;
    if (isRow) {
      lines_[hashOf(entry.bytes)].push_back({lineStart, entry.bytes.size(), 1, true});
      ++distinctRows_;
      ++appendedRows_;
    }
    return {};
  }

  // Flushes the file and its directory.
  Status finish() const {
    if (auto flushed = platform::flushFile(fd_.get(), kExportFlush); !flushed)
      return systemFailure(path_, "fsync", flushed.error());
    return flushDirectory(parentDirectory(path_));
  }

  // How many different rows this drain moved (appended, or found there).
  size_t distinctRows() const { return distinctRows_; }
  // Of them, the rows this drain appended (the others an earlier one had).
  size_t appendedRows() const { return appendedRows_; }

 private:
  explicit LineAppender(std::string path) : path_(std::move(path)) {}

  struct Place {
    int64_t offset;
    size_t length;
    size_t unclaimed;  // how many entries it still stands for
    bool counted;      // a row of this drain already
  };

  static uint64_t hashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

  Status indexLastLines(int64_t budget) {
    const int64_t from = end_ > budget ? end_ - budget : 0;
    bool first = true;
    return forEachLine(fd_.get(), path_, from, end_, false, [&](const FileLine& line) -> Status {
      // The first line read is whole only at the start of the file.
      const bool partial = first && from > 0;
      first = false;
      endsUnterminated_ = line.unterminated && !line.bytes.empty();
      if (!partial && !line.bytes.empty()) lines_[hashOf(line.bytes)].push_back({line.offset, line.bytes.size(), 1, false});
      return {};
    });
  }

  // Whether `bytes` stands among the lines known, claiming it (a row stands
  // for every copy of it, another line for one).
  Outcome<bool> find(std::string_view bytes, bool isRow) {
    auto candidates = lines_.find(hashOf(bytes));
    if (candidates == lines_.end()) return false;
    for (Place& place : candidates->second) {
      if (place.length != bytes.size() || place.unclaimed == 0) continue;
      auto read = readWhole(fd_.get(), path_, place.length, place.offset);
      if (!read) return std::move(read).error();
      if (*read != bytes) continue;
      if (!isRow) --place.unclaimed;
      if (isRow && !place.counted) {
        place.counted = true;
        ++distinctRows_;
      }
      return true;
    }
    return false;
  }

  std::string path_;
  platform::UniqueFd fd_;
  int64_t sizeBefore_ = 0;
  int64_t end_ = 0;
  // A large archive reaches the disk as it grows, not in one flush that
  // saves would queue behind.
  platform::WriteBehind writeBehind_{0};
  bool endsUnterminated_ = false;
  std::unordered_map<uint64_t, std::vector<Place>> lines_;
  size_t distinctRows_ = 0;
  size_t appendedRows_ = 0;
};

// What stands under a note's file name: nothing, this very note (from an
// earlier drain), or another note.
enum class NameHolds { kNothing, kThisNote, kOtherNote };

Outcome<NameHolds> lookAtNoteFile(const std::string& path, const std::string& document) {
  auto fd = platform::openToRead(path, platform::Links::kRefuse);
  if (!fd) {
    if (fd.error() == ENOENT) return NameHolds::kNothing;
    if (fd.error() == ELOOP) return NameHolds::kOtherNote;  // a link is nothing this drain wrote
    return systemFailure(path, "open", fd.error());
  }
  // Whole rows are compared, not only their row ids: two rows may share one.
  // One byte more than the note is enough to tell.
  auto bytes = readWhole(fd->get(), path, document.size() + 1);
  if (!bytes) return std::move(bytes).error();
  return *bytes == document ? NameHolds::kThisNote : NameHolds::kOtherNote;
}

// What exporting one note did.
struct ExportedNote {
  std::string fileName;
  bool alreadyThere = false;
};

// Writes `document` to `finalPath` through a temporary name tied to the row,
// so the file appears under its name only whole and flushed.
Status writeNoteFile(const std::string& directory, const std::string& finalPath, const store::InboxRow& row,
                     const std::string& document) {
  const std::string temporaryPath = platform::joinPath(directory, ".mirrow-inbox-" + row.rowId + ".tmp");
  // Truncated if a crashed drain left it; never through a symbolic link.
  auto fd = platform::openToReplace(temporaryPath, kExportMode);
  if (!fd) return systemFailure(temporaryPath, "open", fd.error());
  const auto failed = [&](const char* step, int error) {
    (void)platform::removeFile(temporaryPath);  // a full disk leaves nothing behind
    return systemFailure(step == std::string_view("rename") ? finalPath : temporaryPath, step, error);
  };
  if (!platform::writeAll(fd->get(), document)) return failed("write", errno);
  // The bytes reach the disk before the name does: after a crash, a file
  // under the final name is always whole.
  if (auto flushed = platform::flushFile(fd->get(), kExportFlush); !flushed) return failed("fsync", flushed.error());
  // Never over a file that appeared meanwhile (where the file system can
  // tell; we looked just before).
  if (auto renamed = platform::renameWithoutReplacing(temporaryPath, finalPath); !renamed)
    return failed("rename", renamed.error());
  return {};
}

// Writes one note's Markdown file into `directory`, or finds it there from an
// earlier drain, under the first of its names that is free or holds it.
Outcome<ExportedNote> exportNote(const std::string& directory, const store::InboxRow& row) {
  // A note the first versions exported, under their name and in their form,
  // is this note too.
  const std::string firstDocument = markdownDocument(row, ExportFormat::kFirstExports);
  for (const int take : {0, 1}) {
    std::string fileName = markdownFileName(row, take, ExportFormat::kFirstExports);
    auto holds = lookAtNoteFile(platform::joinPath(directory, fileName), firstDocument);
    if (!holds) return std::move(holds).error();
    if (*holds == NameHolds::kThisNote) return ExportedNote{std::move(fileName), true};
  }
  const std::string document = markdownDocument(row);
  // Before names skipped blank lines, code fences and heading markers, a
  // note was named after its first line, at the first of those names that
  // was free.
  if (markdownFileName(row, 0, ExportFormat::kForNotesApps, HeadingFrom::kFirstLine) != markdownFileName(row)) {
    for (int take = 0; take < kMaxNamesPerNote; ++take) {
      std::string fileName = markdownFileName(row, take, ExportFormat::kForNotesApps, HeadingFrom::kFirstLine);
      auto holds = lookAtNoteFile(platform::joinPath(directory, fileName), document);
      if (!holds) return std::move(holds).error();
      if (*holds == NameHolds::kThisNote) return ExportedNote{std::move(fileName), true};
      if (*holds == NameHolds::kNothing) break;
    }
  }
  for (int take = 0; take < kMaxNamesPerNote; ++take) {
    std::string fileName = markdownFileName(row, take);
    const std::string path = platform::joinPath(directory, fileName);
    auto holds = lookAtNoteFile(path, document);
    if (!holds) return std::move(holds).error();
    if (*holds == NameHolds::kThisNote) return ExportedNote{std::move(fileName), true};
    if (*holds == NameHolds::kOtherNote) continue;
    if (auto written = writeNoteFile(directory, path, row, document); !written) return std::move(written).error();
    return ExportedNote{std::move(fileName), false};
  }
  return Failure(platform::joinPath(directory, markdownFileName(row, kMaxNamesPerNote - 1)) +
                 ": this and every other name for the note hold other notes");
}

std::string plural(size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "; N entries ... set aside in PATH" for the set-aside file, or nothing.
std::string setAsideSummary(size_t count, const std::string& path) {
  if (count == 0) return "";
  return "; " + plural(count, "entry", "entries") + " that " + (count == 1 ? "is" : "are") +
         " not a note set aside in " + path;
}

// What one drain did, told once the lock is let go.
struct Report {
  std::vector<std::string> lines;     // printed first, one a line: each note's file
  std::vector<std::string> exported;  // the files this drain wrote to
  size_t skippedDuplicates = 0;       // entries an earlier drain had already exported
  size_t setAside = 0;
  std::string summary;
};

// Where a drain puts the entries, one at a time.
class Export {
 public:
  virtual ~Export() = default;
  virtual Status add(const PendingFile& inbox, const PendingEntry& entry) = 0;
  // Flushes what it wrote to the disk.
  virtual Status flush() = 0;
  // Says what it did (once flushed).
  virtual Report report() = 0;
};

// Opens the set-aside file (or another target) on first use.
Status openOnce(std::optional<LineAppender>& appender, const std::string& path, const PendingFile& inbox) {
  if (appender) return {};
  auto opened = LineAppender::open(path, inbox);
  if (!opened) return std::move(opened).error();
  appender.emplace(std::move(*opened));
  return {};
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
  Report report;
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
  const Output& output = options.output;
  // A follower's wake that found nothing says nothing.
  if (options.following && !any) return {};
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
    return {};
  }
  for (const std::string& line : report.lines) output.print(line);
  // A follower's lines name each note it moved; the summary is for what they
  // do not name.
  if (!options.following || report.lines.empty() || report.setAside > 0) output.print(report.summary);
  return {};
}

// One Markdown file per note in a directory; the other entries set aside.
class DirectoryExport : public Export {
 public:
  explicit DirectoryExport(std::string directory)
      : directory_(std::move(directory)), setAsidePath_(platform::joinPath(directory_, kSetAsideFileName)) {}

  Status add(const PendingFile& inbox, const PendingEntry& entry) override {
    if (!made_) {
      // Made as `mkdir -p` would: the user's umask decides the permissions.
      if (auto made = makeDirectories(directory_, 0777); !made) return made;
      made_ = true;
    }
    if (!entry.isNote()) {
      if (auto opened = openOnce(setAside_, setAsidePath_, inbox); !opened) return opened;
      ++setAsideCount_;
      return setAside_->append(entry);
    }
    auto note = exportNote(directory_, *entry.row);
    if (!note) return std::move(note).error();
    if (!names_.insert(note->fileName).second) return {};  // a row twice in the inbox is one note
    const std::string path = platform::joinPath(directory_, note->fileName);
    report_.lines.push_back(path);
    if (note->alreadyThere) {
      ++report_.skippedDuplicates;
    } else {
      report_.exported.push_back(path);
    }
    return {};
  }

  Status flush() override {
    if (setAside_) {
      if (auto flushed = setAside_->finish(); !flushed) return flushed;
    }
    // The new names must be on the disk before the pending file is emptied.
    if (!made_) return {};
    return flushDirectory(directory_);
  }

  Report report() override {
    report_.summary = "moved " + plural(report_.lines.size(), "note", "notes") + " to " + directory_;
    if (report_.skippedDuplicates > 0)
      report_.summary += " (" + std::to_string(report_.skippedDuplicates) + " already there from an earlier drain)";
    report_.summary += setAsideSummary(setAsideCount_, setAsidePath_);
    report_.setAside = setAsideCount_;
    return std::move(report_);
  }

 private:
  std::string directory_, setAsidePath_;
  bool made_ = false;
  std::optional<LineAppender> setAside_;
  size_t setAsideCount_ = 0;
  std::set<std::string> names_;
  Report report_;
};

// The rows verbatim onto a JSON-lines file; unreadable lines set aside.
class JsonLinesExport : public Export {
 public:
  explicit JsonLinesExport(std::string file)
      : file_(std::move(file)), setAsidePath_(platform::joinPath(parentDirectory(file_), kSetAsideFileName)) {}

  Status add(const PendingFile& inbox, const PendingEntry& entry) override {
    const bool unreadable = entry.isUnreadable();
    std::optional<LineAppender>& target = unreadable ? setAside_ : archive_;
    if (auto opened = openOnce(target, unreadable ? setAsidePath_ : file_, inbox); !opened) return opened;
    if (unreadable) ++setAsideCount_;
    return target->append(entry);
  }

  Status flush() override {
    for (const std::optional<LineAppender>* target : {&archive_, &setAside_})
      if (*target) {
        if (auto flushed = (*target)->finish(); !flushed) return flushed;
      }
    return {};
  }

  Report report() override {
    Report report;
    const size_t rows = archive_ ? archive_->distinctRows() : 0;
    const size_t appended = archive_ ? archive_->appendedRows() : 0;
    if (appended > 0) report.exported.push_back(file_);
    report.skippedDuplicates = rows - appended;
    report.setAside = setAsideCount_;
    report.summary = "moved " + plural(rows, "row", "rows") + " to " + file_ + setAsideSummary(setAsideCount_, setAsidePath_);
    return report;
  }

 private:
  std::string file_, setAsidePath_;
  std::optional<LineAppender> archive_, setAside_;
  size_t setAsideCount_ = 0;
};

// `path` from the root, to tell where something is; as given when the
// working directory cannot be found.
std::string absolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Who holds a lock, as the holder wrote itself down in the file `fd` (at
// `path`), in brackets: " (process 12: ...)"; nothing when it has not yet
// (it has only just taken the lock) or the file cannot be read.
std::string holderNamedIn(int fd, const std::string& path) {
  auto text = readWhole(fd, path, 4096);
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
  auto fd = platform::openDirectoryLock(directory.path, kDrainLockFileName);
  if (!fd) return systemFailure(directory.path, "open", fd.error());
  const std::string holderPath = directory / kDrainHolderFileName;
  const auto holder = [&] {
    auto holderFd = platform::openLockFile(holderPath);
    return "another drain or rm" + (holderFd ? holderNamedIn(holderFd->get(), holderPath) : std::string());
  };
  const auto deadline = std::chrono::steady_clock::now() + store::kLockWait;
  std::optional<platform::FileLock> lock;
  lock.emplace(fd->get(), platform::FileLock::Kind::kExclusive, std::chrono::milliseconds(0));
  if (lock->error() == EWOULDBLOCK) {
    const std::string seconds = std::to_string(store::kLockWait.count() / 1000) + " s";
    if (output.terminal()) output.error("waiting for " + holder() + " to finish (at most " + seconds + ")");
    lock.emplace(fd->get(), platform::FileLock::Kind::kExclusive, platform::remainingUntil(deadline));
    if (lock->error() == EWOULDBLOCK)
      return Failure(holder() + " still holds " + directory.path + " after " + seconds +
                     "; it may be stopped or hung: end it, then try again");
  }
  if (lock->error() != 0) return systemFailure(directory.path, "flock", lock->error());
  DrainLock taken(std::move(*fd), std::move(*lock));
  // Best effort: a waiter that cannot read it names no one.
  if (auto holderFd = platform::openLockFile(holderPath)) {
    const std::string who = "process " + std::to_string(platform::currentProcessId()) + ": " + activity + "\n";
    if (platform::truncateFile(holderFd->get(), 0)) platform::writeAll(holderFd->get(), who);
  }
  return taken;
}

Outcome<DrainLock> DrainLock::takeForFollower(const SharedDirectory& directory, const std::string& target) {
  const std::string path = directory / kFollowerLockFileName;
  auto fd = platform::openLockFile(path);
  if (!fd) return systemFailure(path, "open", fd.error());
  platform::FileLock lock(fd->get(), platform::FileLock::Kind::kExclusive, std::chrono::milliseconds(0));
  DrainLock taken(std::move(*fd), std::move(lock));
  if (taken.lock_.error() == EWOULDBLOCK) {
    // The other follower wrote who it is once it held the lock (nothing yet,
    // when it has only just taken it).
    return Failure("another `mirrow-inbox drain --follow` is running" + holderNamedIn(taken.fd_.get(), path) +
                   "; stop it first: two would split the notes between them");
  }
  if (taken.lock_.error() != 0) return systemFailure(path, "flock", taken.lock_.error());
  // Who holds it, in place of what a follower that died left there.
  const std::string who =
      "process " + std::to_string(platform::currentProcessId()) + ", to " + absolutePath(target) + "\n";
  if (auto cut = platform::truncateFile(taken.fd_.get(), 0); !cut) return systemFailure(path, "ftruncate", cut.error());
  if (!platform::writeAll(taken.fd_.get(), who)) return systemFailure(path, "write", errno);
  return taken;
}

Status drainToDirectory(const std::string& directory, const DrainOptions& options) {
  DirectoryExport exporter(directory);
  return drainWith(options, exporter, drainActivity(options, "--to", directory));
}

Status drainToJsonLines(const std::string& file, const DrainOptions& options) {
  JsonLinesExport exporter(file);
  return drainWith(options, exporter, drainActivity(options, "--jsonl", file));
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
