#include "cli/drain_exports.h"

#include <functional>
#include <optional>
#include <set>
#include <unordered_map>

#include "cli/drain.h"
#include "cli/file_io.h"
#include "cli/markdown_export.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/shared_container.h"
#include "platform/write_behind.h"

namespace cli {

namespace {


// Exported notes are as private as the inbox they come from.
constexpr unsigned kExportMode = 0600;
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
      if (opened.error().symbolicLink()) failure.message += " (a symbolic link; give the file it points to)";
      return failure;
    }
    LineAppender appender(path);
    appender.file_ = std::move(opened->file);
    // A device (/dev/zero, /dev/full), a FIFO or a socket is no file to keep rows in.
    if (opened->kind != platform::FileKind::kRegularFile) return Failure(path + ": not a regular file");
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
    if (auto written = platform::appendAll(file_, text); !written) {
      // Take back what this drain appended, so the file holds whole lines only.
      if (platform::truncateFile(file_, sizeBefore_)) (void)platform::flushFile(file_, kExportFlush);
      return systemFailure(path_, "write", written.error());
    }
    end_ += static_cast<int64_t>(text.size());
    writeBehind_.appended(file_, end_);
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
    if (auto flushed = platform::flushFile(file_, kExportFlush); !flushed)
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
    return forEachLine(file_, path_, from, end_, false, [&](const FileLine& line) -> Status {
      // The first line read is whole only at the start of the file.
      const bool partial = first && from > 0;
      first = false;
      endsUnterminated_ = line.unterminated && !line.bytes.empty();
      if (!partial && !line.bytes.empty())
        lines_[hashOf(line.bytes)].push_back({line.offset, line.bytes.size(), 1, false});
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
      auto read = readWhole(file_, path_, place.length, place.offset);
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
  platform::File file_;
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
  auto opened = platform::openToRead(path, platform::Links::kRefuse);
  if (!opened) {
    if (opened.error().nothingThere()) return NameHolds::kNothing;
    if (opened.error().symbolicLink()) return NameHolds::kOtherNote;  // a link is nothing this drain wrote
    return systemFailure(path, "open", opened.error());
  }
  // Whole rows are compared, not only their row ids: two rows may share one.
  // One byte more than the note is enough to tell.
  auto bytes = readWhole(*opened, path, document.size() + 1);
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
  auto temporary = platform::openToReplace(temporaryPath, kExportMode);
  if (!temporary) return systemFailure(temporaryPath, "open", temporary.error());
  const auto failed = [&](const char* step, const platform::SystemError& error) {
    (void)platform::removeFile(temporaryPath);  // a full disk leaves nothing behind
    return systemFailure(step == std::string_view("rename") ? finalPath : temporaryPath, step, error);
  };
  if (auto written = platform::appendAll(*temporary, document); !written) return failed("write", written.error());
  // The bytes reach the disk before the name does: after a crash, a file
  // under the final name is always whole.
  if (auto flushed = platform::flushFile(*temporary, kExportFlush); !flushed) return failed("fsync", flushed.error());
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

// "; N entries ... set aside in PATH" for the set-aside file, or nothing.
std::string setAsideSummary(size_t count, const std::string& path) {
  if (count == 0) return "";
  return "; " + plural(count, "entry", "entries") + " that " + (count == 1 ? "is" : "are") +
         " not a note set aside in " + path;
}

// Opens the set-aside file (or another target) on first use.
Status openOnce(std::optional<LineAppender>& appender, const std::string& path, const PendingFile& inbox) {
  if (appender) return {};
  auto opened = LineAppender::open(path, inbox);
  if (!opened) return std::move(opened).error();
  appender.emplace(std::move(*opened));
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

  DrainReport report() override {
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
  DrainReport report_;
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

  DrainReport report() override {
    DrainReport report;
    const size_t rows = archive_ ? archive_->distinctRows() : 0;
    const size_t appended = archive_ ? archive_->appendedRows() : 0;
    if (appended > 0) report.exported.push_back(file_);
    report.skippedDuplicates = rows - appended;
    report.setAside = setAsideCount_;
    report.summary =
        "moved " + plural(rows, "row", "rows") + " to " + file_ + setAsideSummary(setAsideCount_, setAsidePath_);
    return report;
  }

 private:
  std::string file_, setAsidePath_;
  std::optional<LineAppender> archive_, setAside_;
  size_t setAsideCount_ = 0;
};

}  // namespace

std::unique_ptr<Export> exportToDirectory(std::string directory) {
  return std::make_unique<DirectoryExport>(std::move(directory));
}

std::unique_ptr<Export> exportToJsonLines(std::string file) {
  return std::make_unique<JsonLinesExport>(std::move(file));
}

}  // namespace cli
