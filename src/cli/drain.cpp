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
// The front matter of an exported note is within its first bytes.
constexpr size_t kFrontMatterReadLimit = 64 * 1024;

// Appends each entry's bytes as one line to the file at `path`, skipping the
// entries it already holds (rows by row id, other lines by their bytes, as
// often as they occur there): an earlier drain that crashed before emptying
// the pending file wrote them. Flushes the file and its directory. Returns
// how many entries it appended.
Outcome<size_t> appendLines(const std::string& path, const std::vector<const PendingEntry*>& entries) {
  if (entries.empty()) return size_t{0};
  // Read and write (to look at what is there), always at the end, created
  // when missing, not inherited, never a controlling terminal.
  platform::UniqueFd fd(platform::openRetrying(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, kExportMode));
  if (!fd) return systemFailure(path, "open", errno);
  auto existing = readWhole(fd.get(), path);
  if (!existing) return std::move(existing).error();
  const std::string& before = *existing;

  std::set<std::string> rowIds;
  std::map<std::string, size_t> otherLines;
  for (const PendingEntry& line : splitPending(before)) {
    if (line.row && !line.torn) {
      rowIds.insert(line.row->rowId);
    } else {
      ++otherLines[line.bytes];
    }
  }

  std::string text;
  size_t appended = 0;
  for (const PendingEntry* entry : entries) {
    if (entry->row && !entry->torn) {
      if (!rowIds.insert(entry->row->rowId).second) continue;
    } else if (auto seen = otherLines.find(entry->bytes); seen != otherLines.end() && seen->second > 0) {
      --seen->second;
      continue;
    }
    text += entry->bytes;
    text.push_back('\n');
    ++appended;
  }
  if (text.empty()) return size_t{0};
  // A line cut short by a crash must not swallow the first new one.
  if (!before.empty() && before.back() != '\n') text.insert(text.begin(), '\n');

  if (!platform::writeAll(fd.get(), text)) {
    const int error = errno;
    // Take a partial line back, so the file holds whole lines only.
    if (::ftruncate(fd.get(), static_cast<off_t>(before.size())) == 0) ::fsync(fd.get());
    return systemFailure(path, "write", error);
  }
  if (::fsync(fd.get()) != 0) return systemFailure(path, "fsync", errno);
  if (auto flushed = flushDirectory(parentDirectory(path)); !flushed) return std::move(flushed).error();
  return appended;
}

// Whether the note file at `path` exists and, if so, whose row it holds.
struct ExistingNote {
  bool exists = false;
  std::optional<std::string> rowId;
};

Outcome<ExistingNote> lookAtNoteFile(const std::string& path) {
  platform::UniqueFd fd(platform::openRetrying(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT) return ExistingNote{};
    return systemFailure(path, "open", errno);
  }
  auto bytes = readWhole(fd.get(), path, kFrontMatterReadLimit);
  if (!bytes) return std::move(bytes).error();
  return ExistingNote{true, frontMatterRowId(*bytes)};
}

// What exporting one note did.
struct ExportedNote {
  std::string fileName;
  bool alreadyThere = false;
};

// Writes one note's Markdown file into `directory`, or finds it there from an
// earlier drain. The file appears under its name only whole and flushed: it
// is written under a temporary name tied to the row and renamed.
Outcome<ExportedNote> exportNote(const std::string& directory, const store::InboxRow& row) {
  // An earlier version may have exported the note under a name made by the
  // first rules.
  for (const bool fullRowId : {false, true}) {
    const std::string firstName = markdownFileName(row, fullRowId, NameRules::kFirstExports);
    if (firstName == markdownFileName(row, fullRowId)) continue;
    auto existing = lookAtNoteFile(platform::joinPath(directory, firstName));
    if (!existing) return std::move(existing).error();
    if (existing->rowId == row.rowId) return ExportedNote{firstName, true};
  }
  std::string fileName;
  for (const bool fullRowId : {false, true}) {
    fileName = markdownFileName(row, fullRowId);
    auto existing = lookAtNoteFile(platform::joinPath(directory, fileName));
    if (!existing) return std::move(existing).error();
    const ExistingNote& note = *existing;
    if (!note.exists) break;
    if (note.rowId == row.rowId) return ExportedNote{fileName, true};
    // Another note took the short name (its row id starts alike): use the
    // whole row id; a file of that name holding another row is a conflict.
    if (fullRowId) return Failure{platform::joinPath(directory, fileName) + ": exists and holds another note"};
  }

  const std::string finalPath = platform::joinPath(directory, fileName);
  const std::string temporaryPath = platform::joinPath(directory, ".mirrow-inbox-" + row.rowId + ".tmp");
  {
    // Truncated if a crashed drain left it; never through a symbolic link.
    platform::UniqueFd fd(platform::openRetrying(temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                       kExportMode));
    if (!fd) return systemFailure(temporaryPath, "open", errno);
    if (!platform::writeAll(fd.get(), markdownDocument(row))) return systemFailure(temporaryPath, "write", errno);
    // The bytes reach the disk before the name does: after a crash, a file
    // under the final name is always whole.
    if (::fsync(fd.get()) != 0) return systemFailure(temporaryPath, "fsync", errno);
  }
  // RENAME_NOREPLACE: never overwrite a file that appeared meanwhile. File
  // systems without it get a plain rename (we looked just before).
  if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, finalPath.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL || ::rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
      const int error = errno;
      ::unlink(temporaryPath.c_str());
      return systemFailure(finalPath, "rename", error);
    }
  }
  return ExportedNote{fileName, false};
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

// What one drain did, told once the inbox's lock is let go.
struct Drained {
  std::vector<std::string> lines;     // printed first, one a line: each note's file
  std::vector<std::string> exported;  // the files this drain wrote to
  size_t skippedDuplicates = 0;       // entries an earlier drain had already exported
  size_t setAside = 0;
  std::string summary;
};

// Exports the entries and says what it did, or fails.
using Exporter = std::function<Outcome<Drained>(const OpenedPending&)>;

// The drain under the exclusive lock: exports every entry, and empties the
// pending file only when all of them are exported and flushed. What it did
// is printed after the lock is let go.
Status drainWith(const DrainOptions& options, const Exporter& exportAll) {
  Drained drained;
  drained.summary = "no notes pending";
  {
    auto pending = openPending(PendingFile::Access::kEmpty);
    if (!pending) return std::move(pending).error();
    if (!pending->entries.empty()) {
      auto exported = exportAll(*pending);
      if (!exported) {
        Failure failure = std::move(exported).error();
        failure.aftermath.push_back("nothing was taken out of the inbox");
        return failure;
      }
      drained = std::move(*exported);
    }
    if (auto emptied = pending->file.empty(); !emptied) {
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
    for (const std::string& path : drained.exported) out.string(path);
    out.endArray();
    out.key("set_aside").integer(static_cast<int64_t>(drained.setAside));
    out.key("skipped_duplicates").integer(static_cast<int64_t>(drained.skippedDuplicates));
    out.endObject();
    output.print(out.text());
    return {};
  }
  for (const std::string& line : drained.lines) output.print(line);
  output.print(drained.summary);
  return {};
}

}  // namespace

Status drainToDirectory(const std::string& directory, const DrainOptions& options) {
  return drainWith(options, [&](const OpenedPending& pending) -> Outcome<Drained> {
    // Made as `mkdir -p` would: the user's umask decides the permissions.
    if (auto made = makeDirectories(directory, 0777); !made) return std::move(made).error();
    Drained drained;
    std::vector<const PendingEntry*> setAside;
    for (const PendingEntry& entry : pending.entries) {
      if (!entry.isNote()) {
        setAside.push_back(&entry);
        continue;
      }
      auto note = exportNote(directory, *entry.row);
      if (!note) return std::move(note).error();
      const std::string path = platform::joinPath(directory, note->fileName);
      drained.lines.push_back(path);
      if (note->alreadyThere) {
        ++drained.skippedDuplicates;
      } else {
        drained.exported.push_back(path);
      }
    }
    const std::string setAsidePath = platform::joinPath(directory, kSetAsideFileName);
    if (auto appended = appendLines(setAsidePath, setAside); !appended) return std::move(appended).error();
    // The new names must be on the disk before the pending file is emptied.
    if (auto flushed = flushDirectory(directory); !flushed) return std::move(flushed).error();
    drained.setAside = setAside.size();
    drained.summary = "moved " + plural(drained.lines.size(), "note", "notes") + " to " + directory;
    if (drained.skippedDuplicates > 0)
      drained.summary += " (" + std::to_string(drained.skippedDuplicates) + " already there from an earlier drain)";
    drained.summary += setAsideSummary(setAside.size(), setAsidePath);
    return drained;
  });
}

Status drainToJsonLines(const std::string& file, const DrainOptions& options) {
  return drainWith(options, [&](const OpenedPending& pending) -> Outcome<Drained> {
    // Appending the rows to the inbox itself would lose them when it is emptied.
    struct stat target {};
    if (::stat(file.c_str(), &target) == 0 && platform::sameFile(target, pending.file.status()))
      return Failure{file + ": is the inbox itself"};
    std::vector<const PendingEntry*> rows, unreadable;
    for (const PendingEntry& entry : pending.entries) (entry.isUnreadable() ? unreadable : rows).push_back(&entry);
    const std::string setAsidePath = platform::joinPath(parentDirectory(file), kSetAsideFileName);
    auto appended = appendLines(file, rows);
    if (!appended) return std::move(appended).error();
    if (auto setAside = appendLines(setAsidePath, unreadable); !setAside) return std::move(setAside).error();
    Drained drained;
    if (*appended > 0) drained.exported.push_back(file);
    drained.skippedDuplicates = rows.size() - *appended;
    drained.setAside = unreadable.size();
    drained.summary = "moved " + plural(rows.size(), "row", "rows") + " to " + file +
                      setAsideSummary(unreadable.size(), setAsidePath);
    return drained;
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
