#include "cli/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/file_io.h"
#include "platform/eintr.h"
#include "store/inbox_store.h"

namespace cli {

namespace {

// How much of the pending file one locked read takes.
constexpr size_t kChunkBytes = 1 << 20;

// Splits `bytes` into lines, numbered on from `lineNumber`, and hands each
// non-empty one to `visit` as an entry; a last line without LF is handed
// over only when `atEnd` (as torn), else it is left. Returns how many bytes
// were used.
size_t visitLines(std::string_view bytes, bool atEnd, size_t& lineNumber,
                  const std::function<void(const PendingEntry&)>& visit) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const bool torn = end == std::string_view::npos;
    if (torn && !atEnd) break;
    if (torn) end = bytes.size();
    ++lineNumber;
    if (end > start) {
      PendingEntry entry;
      entry.lineNumber = lineNumber;
      entry.bytes = std::string(bytes.substr(start, end - start));
      entry.torn = torn;
      entry.row = store::decodeRow(entry.bytes);
      visit(entry);
    }
    start = end + 1;
  }
  return std::min(start, bytes.size());
}

}  // namespace

std::vector<PendingEntry> splitPending(std::string_view bytes) {
  std::vector<PendingEntry> entries;
  size_t lineNumber = 0;
  visitLines(bytes, true, lineNumber, [&](const PendingEntry& entry) { entries.push_back(entry); });
  return entries;
}

Status streamPending(const SharedDirectory& directory, const std::function<void(uint64_t bytes)>& onSize,
                     const std::function<void(const PendingEntry&)>& visit) {
  auto opened = PendingFile::open(directory, PendingFile::Access::kLook);
  if (!opened) return std::move(opened).error();
  const PendingFile& file = *opened;
  // Under the lock no save is half written: up to this size the file holds
  // whole rows, and a last line without LF is a save that died.
  const uint64_t size = file.size();
  opened->unlock();
  onSize(size);
  std::string buffer;  // the unfinished last line of the chunks read so far, then the next chunk
  size_t lineNumber = 0;
  for (uint64_t offset = 0; offset < size;) {
    const size_t kept = buffer.size();
    buffer.resize(kept + static_cast<size_t>(std::min<uint64_t>(kChunkBytes, size - offset)));
    ssize_t got = 0;
    {
      const platform::FileLock lock(file.fd(), platform::FileLock::Kind::kShared);
      if (lock.error() != 0) return systemFailure(file.path(), "flock", lock.error());
      got = platform::retryOnInterrupt(
          [&] { return ::pread(file.fd(), buffer.data() + kept, buffer.size() - kept, static_cast<off_t>(offset)); });
    }
    if (got < 0) return systemFailure(file.path(), "read", errno);
    buffer.resize(kept + static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
    const bool atEnd = got == 0 || offset >= size;  // emptied by a drain meanwhile, or all read
    buffer.erase(0, visitLines(buffer, atEnd, lineNumber, visit));
    if (got == 0) break;
  }
  return {};
}

std::string noteHeading(const store::InboxRow& row) {
  std::string_view heading = row.title ? std::string_view(*row.title) : std::string_view(row.content);
  if (!row.title) {
    heading = heading.substr(0, heading.find('\n'));
    if (!heading.empty() && heading.back() == '\r') heading.remove_suffix(1);
  }
  while (!heading.empty() && (heading.front() == ' ' || heading.front() == '\t')) heading.remove_prefix(1);
  while (!heading.empty() && (heading.back() == ' ' || heading.back() == '\t')) heading.remove_suffix(1);
  return std::string(heading);
}

Failure lockedOpenFailure(const std::string& path, const platform::LockedOpenFailure& failure) {
  using Step = platform::LockedOpenFailure::Step;
  switch (failure.step) {
    case Step::kOpen: return systemFailure(path, "open", failure.error);
    case Step::kLock: return systemFailure(path, "flock", failure.error);
    case Step::kLockTimedOut: return Failure{path + ": the lock is held by another process"};
    case Step::kFstat: return systemFailure(path, "fstat", failure.error);
    case Step::kNotRegularFile: return Failure{path + ": not a regular file"};
    case Step::kNotOwned: return Failure{path + ": owned by another user"};
    case Step::kLstat: break;
  }
  return systemFailure(path, "lstat", failure.error);
}

Outcome<PendingFile> PendingFile::open(const SharedDirectory& directory, Access access) {
  std::string path = directory / store::kInboxFileName;
  // Looking needs only reading under a shared lock; emptying needs writing
  // too, under the exclusive lock every save takes.
  const platform::LockedFile::Options options =
      access == Access::kLook
          ? platform::LockedFile::Options{.access = O_RDONLY, .lock = platform::FileLock::Kind::kShared}
          : platform::LockedFile::Options{.access = O_RDWR, .lock = platform::FileLock::Kind::kExclusive};
  auto opened = platform::LockedFile::open(path, options);
  if (!opened) return lockedOpenFailure(path, opened.error());
  return PendingFile(std::move(path), std::move(*opened));
}

Outcome<std::string> PendingFile::read(off_t from) const {
  if (!exists()) return std::string();
  return readWhole(file_.fd(), path_, SIZE_MAX, from);
}

Status PendingFile::empty() const {
  if (!exists()) return {};
  if (::ftruncate(file_.fd(), 0) != 0) return systemFailure(path_, "ftruncate", errno);
  // The emptied file must reach the disk before we say the notes moved: the
  // exported copies already have.
  if (::fsync(file_.fd()) != 0) return systemFailure(path_, "fsync", errno);
  return {};
}

}  // namespace cli
