// inbox-pending.jsonl as the user's side reads it: opened under the same
// flock the server takes (shared to look, exclusive to empty it), read whole,
// and split into entries that are rows, unreadable lines or a torn last line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "cli/shared_directory.h"
#include "platform/locked_file.h"
#include "store/inbox_row.h"

namespace cli {

// One line of the pending file.
struct PendingEntry {
  size_t lineNumber = 0;  // from 1 (counted from where the reading began)
  uint64_t offset = 0;    // where the line starts in the file
  std::string bytes;      // the line without its LF
  bool torn = false;      // the last line, without its LF
  std::optional<store::InboxRow> row;  // nothing for an unreadable line

  // A saved note (status "ok"), as opposed to an audit row or an unreadable line.
  bool isNote() const { return row && !torn && row->status == store::kStatusSaved; }
  bool isAuditRow() const { return row && !torn && row->status != store::kStatusSaved; }
  // Not a whole row: not one at all, or cut short by a writer that died.
  bool isUnreadable() const { return !row || torn; }
};

// The entries of the file's bytes. Empty lines are skipped; a last line
// without LF is torn, even when its bytes would decode.
std::vector<PendingEntry> splitPending(std::string_view bytes);

// Hands each entry of the pending file in `directory` to `visit`, oldest
// first, without holding the file in memory: it is read in chunks, each
// under the shared lock taken for that read alone, so a save waits at most
// for one chunk and never while the entries are decoded or shown. The file
// is read up to the size it had when first locked; a drain that empties it
// meanwhile ends the reading there. `visit` gets the file's size first.
Status streamPending(const SharedDirectory& directory, const std::function<void(uint64_t bytes)>& onSize,
                     const std::function<void(const PendingEntry&)>& visit);

// Where the heading of a note without a title comes from.
enum class HeadingFrom {
  // The first line with words in it: blank lines (Unicode white space only)
  // and code-fence lines (``` or ~~~, with or without a language) are
  // skipped, a heading's # markers left out. What `list` shows and drains name files after.
  kFirstWords,
  // The first line as it is: what drains named files after before, still
  // looked for so that such a file is not written again.
  kFirstLine,
};

// The heading the notes app shows for a row: its title, or else a line of
// its content (without a CR before the LF), trimmed of white space (the
// first line as it is of spaces and tabs only).
std::string noteHeading(const store::InboxRow& row, HeadingFrom from = HeadingFrom::kFirstWords);

// How `list` and the exported file names show a row id: its first
// kShortRowIdLength characters (all of them with `whole`), in lower case.
inline constexpr size_t kShortRowIdLength = 8;
std::string shortRowId(std::string_view rowId, bool whole = false);

// The whole rows (notes and audit rows) whose row id begins with `prefix`,
// compared without regard to case.
std::vector<const PendingEntry*> rowsWithIdPrefix(const std::vector<PendingEntry>& entries, std::string_view prefix);

// The failure of opening and locking `path`, in mirrow-inbox's words.
Failure lockedOpenFailure(const std::string& path, const platform::LockedOpenFailure& failure);

class PendingFile {
 public:
  enum class Access {
    kLook,   // read-only, under a shared lock
    kEmpty,  // read and write, under an exclusive lock
  };

  // Opens the file in `directory` and waits for its lock; the file held is
  // the one at the path once the lock is held (a file replaced meanwhile is
  // opened again). A missing file is no failure: exists() is then false.
  static Outcome<PendingFile> open(const SharedDirectory& directory, Access access);

  bool exists() const { return file_.exists(); }
  const std::string& path() const { return path_; }
  uint64_t size() const { return static_cast<uint64_t>(file_.size()); }
  const platform::FileIdentity& identity() const { return file_.identity(); }

  // Lets the lock go before the object ends; the file stays open.
  void unlock() { file_.unlock(); }

  // Every byte of the file from offset `from`.
  Outcome<std::string> read(int64_t from = 0) const;

  // Hands each entry from offset `from` up to the size the file had when
  // locked to `visit`, reading it in chunks (see forEachLine), and stops at
  // the first failure.
  Status forEachEntry(bool lockEachRead, const std::function<Status(const PendingEntry&)>& visit,
                      uint64_t from = 0) const;

  // Cuts the file to nothing and flushes that to the disk (kEmpty only).
  // An empty file is left alone.
  Status empty() const;

  // Puts a file holding `bytes` in the file's place, whole or not at all
  // (kEmpty only): written and flushed under a temporary name, renamed over
  // the file, and the directory flushed. A save waiting for the lock finds
  // the new file once this one's lock is let go.
  Status replaceWith(std::string_view bytes) const;

 private:
  PendingFile(std::string path, platform::LockedFile file) : path_(std::move(path)), file_(std::move(file)) {}

  std::string path_;
  platform::LockedFile file_;
};

// The pending file of `directory`, opened with `access` (and so locked),
// and its entries.
struct OpenedPending {
  PendingFile file;
  std::vector<PendingEntry> entries;
};
Outcome<OpenedPending> openPending(const SharedDirectory& directory, PendingFile::Access access);

}  // namespace cli
