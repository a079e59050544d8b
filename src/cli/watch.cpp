#include "cli/watch.h"

#include <set>
#include <string>

#include "cli/inbox_events.h"
#include "cli/pending_file.h"
#include "cli/shared_directory.h"
#include "store/inbox_store.h"

namespace cli {

namespace {

// How far the pending file has been shown: the file (device and inode), the
// offset after the last whole line shown, and that line, so that a file that
// was emptied and filled again meanwhile is told apart from one that grew.
struct Position {
  dev_t device = 0;
  ino_t inode = 0;
  size_t offset = 0;
  std::string lastLine;
};

class Watcher {
 public:
  Watcher(SharedDirectory directory, bool json, const Output& output)
      : directory_(std::move(directory)), json_(json), output_(output) {}

  // Looks at the file again and shows the notes not shown yet (or, with
  // `show` false, only takes note of them). Reads only what was added since
  // the last look, unless the file was drained or replaced meanwhile; prints
  // only once the lock is let go.
  Status scan(bool show) {
    std::vector<const PendingEntry*> toShow;
    std::vector<PendingEntry> entries;
    std::string path;
    {
      auto opened = PendingFile::open(directory_, PendingFile::Access::kLook);
      if (!opened) return std::move(opened).error();
      const PendingFile& file = *opened;
      path = file.path();
      // The last line shown, and its LF, still end the part already shown:
      // the file only grew. Else it was emptied (and maybe filled again) or
      // replaced, and is read from its start.
      const bool sameFile = file.exists() && file.status().st_dev == position_.device &&
                            file.status().st_ino == position_.inode && file.size() >= position_.offset;
      const size_t checked = position_.offset == 0 ? 0 : position_.lastLine.size() + 1;
      size_t from = sameFile ? position_.offset - checked : 0;
      auto read = file.read(static_cast<off_t>(from));
      if (!read) return std::move(read).error();
      std::string_view bytes = *read;
      const bool grewOnly =
          sameFile && (checked == 0 || bytes.substr(0, checked) == position_.lastLine + "\n");
      if (grewOnly) {
        bytes.remove_prefix(checked);
        from += checked;
      } else if (from != 0) {
        from = 0;
        read = file.read(0);
        if (!read) return std::move(read).error();
        bytes = *read;
      }
      Position next{file.status().st_dev, file.status().st_ino, from, grewOnly ? position_.lastLine : ""};

      // Only whole lines: a torn tail is a save that never finished.
      const size_t wholeEnd = bytes.rfind('\n');
      if (wholeEnd != std::string_view::npos) {
        entries = splitPending(bytes.substr(0, wholeEnd + 1));
        const size_t previous = wholeEnd == 0 ? std::string_view::npos : bytes.rfind('\n', wholeEnd - 1);
        const size_t lineStart = previous == std::string_view::npos ? 0 : previous + 1;
        next.lastLine = std::string(bytes.substr(lineStart, wholeEnd - lineStart));
        next.offset = from + wholeEnd + 1;
      }
      // Read from the start, the file holds every row that matters: the
      // row ids remembered are those of its notes, no more.
      std::set<std::string> shownBefore;
      if (!grewOnly) shownBefore.swap(shownRowIds_);
      for (const PendingEntry& entry : entries) {
        if (entry.isUnreadable()) {
          if (show) toShow.push_back(&entry);
          continue;
        }
        if (!entry.isNote()) continue;
        const bool seen = shownBefore.count(entry.row->rowId) > 0;
        if (shownRowIds_.insert(entry.row->rowId).second && !seen && show) toShow.push_back(&entry);
      }
      position_ = std::move(next);
    }
    for (const PendingEntry* entry : toShow) {
      if (entry->isUnreadable()) {
        output_.error(path + ": an unreadable line (" + std::to_string(entry->bytes.size()) +
                      " bytes); `mirrow-inbox drain` sets it aside");
      } else {
        showNote(*entry);
      }
    }
    return {};
  }

 private:
  void showNote(const PendingEntry& entry) const {
    if (json_) {
      output_.print(entry.bytes);
      return;
    }
    const store::InboxRow& row = *entry.row;
    std::string heading = localTime(row.ts);
    heading.append("  ").append(displayText(noteHeading(row)));
    std::string client = "(";
    client.append(displayText(row.clientName)).append(" ").append(displayText(row.clientVersion)).append(")");
    output_.print(output_.bold(heading) + "  " + output_.dim(client));
    // A terminal is shown the note's text safely; a pipe gets it as saved.
    output_.print(output_.terminal() ? displayText(row.content, true) : row.content);
    output_.print("");
  }

  const SharedDirectory directory_;
  const bool json_;
  const Output& output_;
  Position position_;
  std::set<std::string> shownRowIds_;
};

}  // namespace

Status watchNotes(bool json, const Output& output) {
  auto located = ownSharedDirectory();
  if (!located) return std::move(located).error();
  const SharedDirectory directory = *located;

  auto events = InboxEvents::open(directory);
  if (!events) return std::move(events).error();

  // The watch is in place before the first look, so nothing saved from here
  // on can be missed; what is pending already is not shown again.
  Watcher watcher(directory, json, output);
  if (auto scanned = watcher.scan(false); !scanned) return scanned;
  output.error("watching " + (directory / store::kInboxFileName) + " for new notes (Ctrl-C to stop)");

  for (;;) {
    auto next = events->next();
    if (!next) {
      Failure failure = std::move(next).error();
      failure.message += "; stopped watching";
      return failure;
    }
    if (*next == InboxEvents::Event::kStopped) return {};
    if (auto scanned = watcher.scan(true); !scanned) return scanned;
  }
}

}  // namespace cli
