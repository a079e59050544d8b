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
  // `show` false, only takes note of them).
  Status scan(bool show) {
    auto opened = PendingFile::open(directory_, PendingFile::Access::kLook);
    if (!opened) return std::move(opened).error();
    const PendingFile& file = *opened;
    auto read = file.read();
    if (!read) return std::move(read).error();
    const std::string& bytes = *read;

    const bool sameFile = file.exists() && file.status().st_dev == position_.device &&
                          file.status().st_ino == position_.inode;
    const size_t end = position_.offset;
    const bool grewOnly = sameFile && bytes.size() >= end &&
                          (end == 0 || (end > position_.lastLine.size() &&
                                        bytes.compare(end - position_.lastLine.size() - 1,
                                                      position_.lastLine.size() + 1, position_.lastLine + "\n") == 0));
    // Drained or replaced: start at its beginning; rows already shown (a
    // replaced file may keep some) are known by their row ids.
    Position next{file.status().st_dev, file.status().st_ino, grewOnly ? end : 0, grewOnly ? position_.lastLine : ""};

    // Only whole lines: a torn tail is a save that never finished.
    const size_t wholeEnd = bytes.rfind('\n');
    if (wholeEnd != std::string::npos && wholeEnd + 1 > next.offset) {
      for (const PendingEntry& entry :
           splitPending(std::string_view(bytes).substr(next.offset, wholeEnd + 1 - next.offset))) {
        if (entry.isNote() && shownRowIds_.insert(entry.row->rowId).second && show) showNote(entry);
        if (entry.isUnreadable() && show)
          output_.error(file.path() + ": an unreadable line (" + std::to_string(entry.bytes.size()) +
                        " bytes); `mirrow-inbox drain` sets it aside");
      }
      const size_t previous = wholeEnd == 0 ? std::string::npos : bytes.rfind('\n', wholeEnd - 1);
      const size_t from = previous == std::string::npos ? 0 : previous + 1;
      next.lastLine = bytes.substr(from, wholeEnd - from);
      next.offset = wholeEnd + 1;
    }
    position_ = std::move(next);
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
  auto located = existingSharedDirectory();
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
