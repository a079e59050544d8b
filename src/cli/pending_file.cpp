#include "cli/pending_file.h"

#include <cctype>

#include "cli/file_io.h"
#include "json/utf8.h"
#include "platform/regular_file.h"
#include "store/inbox_store.h"

namespace cli {

namespace {

// The entry of a line, numbered from 1; nothing for an empty line.
std::optional<PendingEntry> entryOf(const FileLine& line, size_t lineNumber) {
  if (line.bytes.empty()) return std::nullopt;
  PendingEntry entry;
  entry.lineNumber = lineNumber;
  entry.offset = static_cast<uint64_t>(line.offset);
  entry.bytes = std::string(line.bytes);
  entry.torn = line.unterminated;
  entry.row = store::decodeRow(entry.bytes);
  return entry;
}

// `text` without the spaces and tabs at its ends.
std::string_view trimmedSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether `c` has Unicode's White_Space property: a line of nothing else
// (an ideographic space, a no-break space, an em space) shows nothing.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// `text` without the Unicode white space at its ends.
std::string_view trimmedWhiteSpace(std::string_view text) { return json::trimScalars(text, isWhiteSpace); }

// Whether the (trimmed) line opens or closes a fenced code block: three or
// more backticks or tildes, then perhaps the block's language.
bool isCodeFence(std::string_view line) {
  for (const std::string_view fence : {"```", "~~~"})
    if (line.starts_with(fence)) return true;
  return false;
}

// The (trimmed) line without the markers of a Markdown heading: the one to
// six # and the space that open it, and the #s that may close it.
std::string_view withoutHeadingMarkers(std::string_view line) {
  const size_t level = line.find_first_not_of('#');
  const size_t markers = level == std::string_view::npos ? line.size() : level;
  if (markers == 0 || markers > 6) return line;
  if (markers < line.size() && line[markers] != ' ' && line[markers] != '\t') return line;  // #tag, not a heading
  line = trimmedWhiteSpace(line.substr(markers));
  // A closing sequence counts only after a space ("# C#" keeps its #).
  const size_t closing = line.find_last_not_of('#');
  if (closing == std::string_view::npos) return {};
  if (closing + 1 < line.size() && (line[closing] == ' ' || line[closing] == '\t'))
    line = trimmedWhiteSpace(line.substr(0, closing));
  return line;
}

}  // namespace

std::vector<PendingEntry> splitPending(std::string_view bytes) {
  std::vector<PendingEntry> entries;
  size_t lineNumber = 0;
  for (size_t start = 0; start < bytes.size();) {
    const size_t lf = bytes.find('\n', start);
    const size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    const FileLine line{static_cast<int64_t>(start), bytes.substr(start, end - start), lf == std::string_view::npos};
    if (auto entry = entryOf(line, ++lineNumber))
      entries.push_back(std::move(*entry));
    start = end + 1;
  }
  return entries;
}

Status PendingFile::forEachEntry(bool lockEachRead, const std::function<Status(const PendingEntry&)>& visit,
                                 uint64_t from) const {
  if (!exists()) return {};
  size_t lineNumber = 0;
  return forEachLine(file_.file(), path_, static_cast<int64_t>(from), static_cast<int64_t>(size()), lockEachRead,
                     [&](const FileLine& line) -> Status {
    auto entry = entryOf(line, ++lineNumber);
    return entry ? visit(*entry) : Status();
  });
}

Status streamPending(const SharedDirectory& directory, const std::function<void(uint64_t bytes)>& onSize,
                     const std::function<void(const PendingEntry&)>& visit) {
  auto opened = PendingFile::open(directory, PendingFile::Access::kLook);
  if (!opened) return std::move(opened).error();
  // Under the lock no save is half written: up to this size the file holds
  // whole rows, and a last line without LF is a save that died.
  opened->unlock();
  onSize(opened->size());
  return opened->forEachEntry(true, [&](const PendingEntry& entry) {
    visit(entry);
    return Status();
  });
}

std::string noteHeading(const store::InboxRow& row, HeadingFrom from) {
  if (row.title) return std::string(trimmedSpaces(*row.title));
  std::string_view rest = row.content;
  while (true) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The first line as the first drains trimmed it, so their names are found again.
    if (from == HeadingFrom::kFirstLine) return std::string(trimmedSpaces(line));
    line = trimmedWhiteSpace(line);
    if (!isCodeFence(line)) {
      line = withoutHeadingMarkers(line);
      if (!line.empty()) return std::string(line);
    }
    if (end == std::string_view::npos) return "";
    rest.remove_prefix(end + 1);
  }
}

std::string shortRowId(std::string_view rowId, bool whole) {
  std::string id(whole ? rowId : rowId.substr(0, kShortRowIdLength));
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

std::vector<const PendingEntry*> rowsWithIdPrefix(const std::vector<PendingEntry>& entries, std::string_view prefix) {
  const std::string wanted = shortRowId(prefix, true);
  std::vector<const PendingEntry*> found;
  for (const PendingEntry& entry : entries)
    if (!entry.isUnreadable() && shortRowId(entry.row->rowId, true).starts_with(wanted)) found.push_back(&entry);
  return found;
}

Failure lockedOpenFailure(const std::string& path, const platform::LockedOpenFailure& failure) {
  using Step = platform::LockedOpenFailure::Step;
  switch (failure.step) {
    case Step::kOpen: return systemFailure(path, "open", *failure.error);
    case Step::kLock: return systemFailure(path, "flock", *failure.error);
    case Step::kLockTimedOut: return Failure{path + ": the lock is held by another process"};
    case Step::kFstat: return systemFailure(path, "fstat", *failure.error);
    case Step::kNotRegularFile: return Failure{path + ": not a regular file"};
    case Step::kNotOwned: return Failure{path + ": owned by another user"};
    case Step::kLstat: break;
  }
  return systemFailure(path, "lstat", *failure.error);
}

Outcome<PendingFile> PendingFile::open(const SharedDirectory& directory, Access access) {
  std::string path = directory / store::kInboxFileName;
  // Looking needs only reading under a shared lock; emptying needs writing
  // too, under the exclusive lock every save takes.
  const platform::LockedFile::Options options =
      access == Access::kLook
          ? platform::LockedFile::Options{.mode = platform::OpenMode::kRead, .lock = platform::FileLock::Kind::kShared}
          : platform::LockedFile::Options{.mode = platform::OpenMode::kReadWrite,
                                          .lock = platform::FileLock::Kind::kExclusive};
  auto opened = platform::LockedFile::open(path, options);
  if (!opened) return lockedOpenFailure(path, opened.error());
  return PendingFile(std::move(path), std::move(*opened));
}

Outcome<std::string> PendingFile::read(int64_t from) const {
  if (!exists()) return std::string();
  return readWhole(file_.file(), path_, SIZE_MAX, from);
}

Status PendingFile::empty() const {
  // An empty file is left alone: cutting it would wake every watcher of the
  // directory (and a following drain) for nothing.
  if (!exists() || size() == 0) return {};
  if (auto cut = platform::truncateFile(file_.file(), 0); !cut) return systemFailure(path_, "ftruncate", cut.error());
  // The emptied file must reach the disk before we say the notes moved: the
  // exported copies already have.
  if (auto flushed = platform::flushFile(file_.file()); !flushed) return systemFailure(path_, "fsync", flushed.error());
  return {};
}

Status PendingFile::replaceWith(std::string_view bytes) const {
  // Private like the inbox. Only one process at a time gets here: it holds
  // the inbox's exclusive lock.
  return replaceFileWhole(path_, bytes, 0600);
}

Outcome<OpenedPending> openPending(const SharedDirectory& directory, PendingFile::Access access) {
  auto opened = PendingFile::open(directory, access);
  if (!opened) return std::move(opened).error();
  auto bytes = opened->read();
  if (!bytes) return std::move(bytes).error();
  std::vector<PendingEntry> entries = splitPending(*bytes);
  return OpenedPending{std::move(*opened), std::move(entries)};
}

}  // namespace cli
