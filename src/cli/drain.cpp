#include "cli/drain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "cli/file_io.h"
#include "cli/inbox_events.h"
#include "cli/markdown_export.h"
#include "cli/pending_file.h"
#include "cli/shared_directory.h"
#include "json/json_writer.h"
#include "platform/eintr.h"
#include "platform/fd_io.h"
#include "platform/locked_file.h"
#include "platform/shared_container.h"
#include "platform/unique_fd.h"
#include "store/inbox_store.h"

namespace cli {

namespace {

// Exported notes are as private as the inbox they come from.
constexpr mode_t kExportMode = 0600;
// How many names a note may try when earlier ones hold other notes (rows
// sharing its row id): far more than a restored backup or two give.
constexpr int kMaxNamesPerNote = 100;

// A file a drain appends to (the --jsonl FILE, the set-aside file), opened
// and checked before anything is exported: never through a symbolic link,
// only a regular file, never the inbox itself.
struct AppendTarget {
  std::string path;
  platform::UniqueFd fd;
  off_t size = 0;
};

Outcome<AppendTarget> openAppendTarget(const std::string& path, const PendingFile& inbox) {
  // Read and write (to look at its end), always at the end, created when
  // missing; never through a symbolic link (/dev/stdout is one), never
  // blocking on a FIFO, not inherited, never a controlling terminal.
  platform::UniqueFd fd(platform::openRetrying(
      path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kExportMode));
  if (!fd) {
    Failure failure = systemFailure(path, "open", errno);
    if (errno == ELOOP) failure.message += " (a symbolic link; give the file it points to)";
    return failure;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return systemFailure(path, "fstat", errno);
  // A device (/dev/zero, /dev/full), a FIFO or a socket is no file to keep rows in.
  if (!S_ISREG(status.st_mode)) return Failure(path + ": not a regular file");
  // Appending to the inbox itself would lose the rows when it is emptied.
  if (inbox.exists() && platform::sameFile(status, inbox.status())) return Failure(path + ": is the inbox itself");
  return AppendTarget{path, std::move(fd), status.st_size};
}

// Appends each entry's bytes as one line to `target`, but not those an
// earlier drain appended and then crashed before emptying the inbox. Such a
// drain wrote a part of today's entries as the last lines of the file, so
// only that many bytes at its end are read, never the whole file; a line is
// skipped as often as it stands there, and a row that stands twice in the
// inbox is appended once. Flushes the file and its directory. Returns how
// many entries it appended.
Outcome<size_t> appendLines(const AppendTarget& target, const std::vector<const PendingEntry*>& entries) {
  if (entries.empty()) return size_t{0};
  const int fd = target.fd.get();
  size_t pendingBytes = 1;  // and the LF an interrupted drain may have put first
  for (const PendingEntry* entry : entries) pendingBytes += entry->bytes.size() + 1;
  // One byte more than that, before it, tells whether the first line read
  // is whole.
  const off_t from = target.size > static_cast<off_t>(pendingBytes) ? target.size - static_cast<off_t>(pendingBytes) - 1 : 0;
  auto tail = readWhole(fd, target.path, SIZE_MAX, from);
  if (!tail) return std::move(tail).error();
  std::string_view lastLines = *tail;
  if (from > 0) {
    const size_t lf = lastLines.find('\n');
    lastLines.remove_prefix(lf == std::string_view::npos ? lastLines.size() : lf + 1);
  }
  std::map<std::string, size_t> present;
  for (const PendingEntry& line : splitPending(lastLines)) ++present[line.bytes];

  std::string text;
  size_t appended = 0;
  for (const PendingEntry* entry : entries) {
    const bool isRow = entry->row && !entry->torn;
    if (auto seen = present.find(entry->bytes); seen != present.end() && seen->second > 0) {
      // A row there stands for every copy of it; another line for one.
      if (!isRow) --seen->second;
      continue;
    }
    // The same row a second time is the same note: once is enough.
    if (isRow) present[entry->bytes] = 1;
    text += entry->bytes;
    text.push_back('\n');
    ++appended;
  }
  if (text.empty()) return size_t{0};
  // A line cut short by a crash must not swallow the first new one.
  if (!tail->empty() && tail->back() != '\n') text.insert(text.begin(), '\n');

  if (!platform::writeAll(fd, text)) {
    const int error = errno;
    // Take a partial line back, so the file holds whole lines only.
    if (::ftruncate(fd, target.size) == 0) ::fsync(fd);
    return systemFailure(target.path, "write", error);
  }
  if (::fsync(fd) != 0) return systemFailure(target.path, "fsync", errno);
  if (auto flushed = flushDirectory(parentDirectory(target.path)); !flushed) return std::move(flushed).error();
  return appended;
}

// What stands under a note's file name: nothing, this very note (from an
// earlier drain), or another note.
enum class NameHolds { kNothing, kThisNote, kOtherNote };

Outcome<NameHolds> lookAtNoteFile(const std::string& path, const std::string& document) {
  platform::UniqueFd fd(platform::openRetrying(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT) return NameHolds::kNothing;
    if (errno == ELOOP) return NameHolds::kOtherNote;  // a link is nothing this drain wrote
    return systemFailure(path, "open", errno);
  }
  // Whole rows are compared, not only their row ids: two rows may share one.
  // One byte more than the note is enough to tell.
  auto bytes = readWhole(fd.get(), path, document.size() + 1);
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
  platform::UniqueFd fd(platform::openRetrying(
      temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kExportMode));
  if (!fd) return systemFailure(temporaryPath, "open", errno);
  const auto failed = [&](const char* step) {
    const int error = errno;
    ::unlink(temporaryPath.c_str());  // a full disk leaves nothing behind
    return systemFailure(step == std::string_view("rename") ? finalPath : temporaryPath, step, error);
  };
  if (!platform::writeAll(fd.get(), document)) return failed("write");
  // The bytes reach the disk before the name does: after a crash, a file
  // under the final name is always whole.
  if (::fsync(fd.get()) != 0) return failed("fsync");
  // RENAME_NOREPLACE: never overwrite a file that appeared meanwhile. File
  // systems without it get a plain rename (we looked just before).
  if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, finalPath.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL || ::rename(temporaryPath.c_str(), finalPath.c_str()) != 0) return failed("rename");
  }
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

// What one drain did, told once the inbox is unlocked.
struct Report {
  std::vector<std::string> lines;     // printed first, one a line: each note's file
  std::vector<std::string> exported;  // the files this drain wrote to
  size_t skippedDuplicates = 0;       // entries an earlier drain had already exported
  size_t setAside = 0;
  std::string summary;
};

// Exports the entries of the locked inbox and says what it did, or fails.
using Exporter = std::function<Outcome<Report>(const PendingFile& inbox, const std::vector<PendingEntry>& entries)>;

// Exports every entry under the exclusive lock, and empties the pending
// file only when all of them are exported and flushed. Prints nothing until
// the lock is let go: a reader that stops reading must not hold up saves.
Status drainWith(const DrainOptions& options, const Exporter& exportAll) {
  Report report;
  report.summary = "no notes pending";
  {
    auto pending = openPending(PendingFile::Access::kEmpty);
    if (!pending) return std::move(pending).error();
    const PendingFile* inbox = &pending->file;
    if (!pending->entries.empty()) {
      auto exported = exportAll(*inbox, pending->entries);
      if (!exported) {
        Failure failure = std::move(exported).error();
        failure.aftermath.push_back("nothing was taken out of the inbox");
        return failure;
      }
      report = std::move(*exported);
    }
    if (auto emptied = inbox->empty(); !emptied) {
      Failure failure = std::move(emptied).error();
      failure.aftermath.push_back(
          "the notes were exported but are still pending too; a new drain will not export them twice");
      return failure;
    }
  }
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
    return {};
  }
  for (const std::string& line : report.lines) output.print(line);
  output.print(report.summary);
  return {};
}

}  // namespace

Status drainToDirectory(const std::string& directory, const DrainOptions& options) {
  return drainWith(options, [&](const PendingFile& inbox, const std::vector<PendingEntry>& entries) -> Outcome<Report> {
    // Made as `mkdir -p` would: the user's umask decides the permissions.
    if (auto made = makeDirectories(directory, 0777); !made) return std::move(made).error();
    std::vector<const PendingEntry*> setAside;
    for (const PendingEntry& entry : entries)
      if (!entry.isNote()) setAside.push_back(&entry);
    const std::string setAsidePath = platform::joinPath(directory, kSetAsideFileName);
    std::optional<AppendTarget> setAsideFile;
    if (!setAside.empty()) {
      auto opened = openAppendTarget(setAsidePath, inbox);
      if (!opened) return std::move(opened).error();
      setAsideFile = std::move(*opened);
    }

    Report report;
    std::set<std::string> names;  // a row twice in the inbox is one note
    for (const PendingEntry& entry : entries) {
      if (!entry.isNote()) continue;
      auto note = exportNote(directory, *entry.row);
      if (!note) return std::move(note).error();
      if (!names.insert(note->fileName).second) continue;
      const std::string path = platform::joinPath(directory, note->fileName);
      report.lines.push_back(path);
      if (note->alreadyThere) {
        ++report.skippedDuplicates;
      } else {
        report.exported.push_back(path);
      }
    }
    if (setAsideFile) {
      if (auto appended = appendLines(*setAsideFile, setAside); !appended) return std::move(appended).error();
    }
    // The new names must be on the disk before the pending file is emptied.
    if (auto flushed = flushDirectory(directory); !flushed) return std::move(flushed).error();
    report.setAside = setAside.size();
    report.summary = "moved " + plural(report.lines.size(), "note", "notes") + " to " + directory;
    if (report.skippedDuplicates > 0)
      report.summary += " (" + std::to_string(report.skippedDuplicates) + " already there from an earlier drain)";
    report.summary += setAsideSummary(setAside.size(), setAsidePath);
    return report;
  });
}

Status drainToJsonLines(const std::string& file, const DrainOptions& options) {
  return drainWith(options, [&](const PendingFile& inbox, const std::vector<PendingEntry>& entries) -> Outcome<Report> {
    std::vector<const PendingEntry*> rows, unreadable;
    std::set<std::string_view> distinctRows;  // a row twice in the inbox is one
    for (const PendingEntry& entry : entries) {
      (entry.isUnreadable() ? unreadable : rows).push_back(&entry);
      if (!entry.isUnreadable()) distinctRows.insert(entry.bytes);
    }
    // Both files are opened and checked before either is written.
    const std::string setAsidePath = platform::joinPath(parentDirectory(file), kSetAsideFileName);
    std::vector<std::pair<AppendTarget, const std::vector<const PendingEntry*>*>> targets;
    for (const auto& [path, lines] : {std::pair{file, &rows}, std::pair{setAsidePath, &unreadable}}) {
      if (lines->empty()) continue;
      auto opened = openAppendTarget(path, inbox);
      if (!opened) return std::move(opened).error();
      targets.emplace_back(std::move(*opened), lines);
    }
    Report report;
    for (const auto& [target, lines] : targets) {
      auto appended = appendLines(target, *lines);
      if (!appended) return std::move(appended).error();
      if (lines == &rows) {
        if (*appended > 0) report.exported.push_back(file);
        report.skippedDuplicates = distinctRows.size() - *appended;
      }
    }
    report.setAside = unreadable.size();
    report.summary = "moved " + plural(distinctRows.size(), "row", "rows") + " to " + file +
                     setAsideSummary(unreadable.size(), setAsidePath);
    return report;
  });
}

Status followDrains(const std::function<Status()>& drainOnce) {
  auto located = existingSharedDirectory();
  if (!located) return std::move(located).error();
  // Watching starts before the first drain, so a note saved during it is
  // drained next.
  auto events = InboxEvents::open(*located);
  if (!events) return std::move(events).error();
  const std::string inbox = *located / store::kInboxFileName;
  for (bool first = true;; first = false) {
    // Our own drain wakes us too (it opens the file for writing and empties
    // it): only a file with something in it is drained. The drain itself
    // reads it under the lock.
    struct stat status {};
    if (first || (::stat(inbox.c_str(), &status) == 0 && status.st_size > 0)) {
      if (auto drained = drainOnce(); !drained) return drained;
    }
    auto next = events->next();
    if (!next) return std::move(next).error();
    // A stop signal is taken only here, between two drains.
    if (*next == InboxEvents::Event::kStopped) return {};
  }
}

}  // namespace cli
