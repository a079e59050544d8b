#include "cli/watch.h"

#include <set>
#include <string>

#include "cli/inbox_events.h"
#include "cli/pending_file.h"
#include "cli/shared_directory.h"
#include "store/inbox_store.h"

namespace cli {

namespace {

// How far the pending file has been shown: the file (which one it is), the
// offset after the last whole line shown, and that line, so that a file that
// was emptied and filled again meanwhile is told apart from one that grew.
struct Position {
  platform::FileIdentity file;
  size_t offset = 0;
  std::string lastLine;
};

class Watcher {
 public:
  Watcher(SharedDirectory directory, bool json, const Output& output)
      : directory_(std::move(directory)), path_(directory_ / store::kInboxFileName), json_(json), output_(output) {}

  // Looks at the file again and shows the notes not shown yet (or, with
  // `show` false, only takes note of them). Reads only what was added since
  // the last look, unless the file was drained or replaced meanwhile. The
  // file is read in chunks, each under a shared lock of its own, so a save
  // waits at most for one chunk; nothing is printed while a lock is held.
  Status scan(bool show) {
    auto opened = PendingFile::open(directory_, PendingFile::Access::kLook);
    if (!opened) return std::move(opened).error();
    // Under the lock no save is half written: up to the size the file has
    // now it holds whole rows, and a last line without LF is a save that died.
    opened->unlock();
    const PendingFile& file = *opened;
    const bool sameFile = file.exists() && file.identity() == position_.file && file.size() >= position_.offset;
    if (sameFile && position_.offset > 0) {
      auto grewOnly = readOn(file, show);
      if (!grewOnly) return std::move(grewOnly).error();
      if (*grewOnly) return {};
    }
    // Emptied (and maybe filled again), rewritten or replaced: read from its
    // start. A tool that rewrites the file in place may be seen emptying it
    // and then writing the same rows back, which must not show again: the
    // notes of the file as it was stay known until it is next read from its
    // start having held a note. So the row ids remembered are those of the
    // file now and of the file as it was, no more.
    if (!shownRowIds_.empty()) shownBeforeRewrite_ = std::move(shownRowIds_);
    shownRowIds_.clear();
    position_ = Position{file.identity(), 0, ""};
    return file.forEachEntry(true, [&](const PendingEntry& entry) { return take(entry, show); });
  }

 private:
  // Reads on from the last line shown when that line, and its LF, still end
  // the part already shown: the file only grew. False, with nothing read
  // past that line, when the file was rewritten.
  Outcome<bool> readOn(const PendingFile& file, bool show) {
    const uint64_t lastLineStart = position_.offset - position_.lastLine.size() - 1;
    bool lastLineChecked = false;
    bool rewritten = false;
    auto read = file.forEachEntry(
        true,
        [&](const PendingEntry& entry) -> Status {
          if (lastLineChecked) return take(entry, show);
          lastLineChecked = true;
          rewritten = entry.offset != lastLineStart || entry.torn || entry.bytes != position_.lastLine;
          // A failure only to stop the reading; not reported.
          if (rewritten) return Failure{"rewritten"};
          return {};
        },
        lastLineStart);
    if (rewritten) return false;
    if (!read) return std::move(read).error();
    return lastLineChecked;
  }

  // Takes note of one entry read on from the position, and shows it when it
  // is a note not known before or an unreadable line. A torn last line is a
  // save that never finished: it is read again next time.
  Status take(const PendingEntry& entry, bool show) {
    if (entry.torn) return {};
    position_.offset = entry.offset + entry.bytes.size() + 1;
    position_.lastLine = entry.bytes;
    if (entry.isUnreadable()) {
      if (show)
        output_.error(path_ + ": an unreadable line (" + std::to_string(entry.bytes.size()) +
                      " bytes); `mirrow-inbox drain` sets it aside");
      return {};
    }
    if (!entry.isNote()) return {};
    const bool seen = shownBeforeRewrite_.count(entry.row->rowId) > 0;
    if (shownRowIds_.insert(entry.row->rowId).second && !seen && show) showNote(entry);
    return {};
  }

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
  const std::string path_;
  const bool json_;
  const Output& output_;
  Position position_;
  std::set<std::string> shownRowIds_;        // the notes of the file since it was read from its start
  std::set<std::string> shownBeforeRewrite_;  // and those of the file as it was before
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
    // The watch ends with the directory it watched.
    if (next && *next == InboxEvents::Event::kGone) next = events->goneFailure();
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
