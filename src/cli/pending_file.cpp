#include "cli/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/file_io.h"
#include "store/inbox_store.h"

namespace cli {

std::vector<PendingEntry> splitPending(std::string_view bytes) {
  std::vector<PendingEntry> entries;
  size_t lineNumber = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    const bool torn = end == std::string_view::npos;
    if (torn) end = bytes.size();
    ++lineNumber;
    if (end > start) {
      PendingEntry entry;
      entry.lineNumber = lineNumber;
      entry.bytes = std::string(bytes.substr(start, end - start));
      entry.torn = torn;
      entry.row = store::decodeRow(entry.bytes);
      entries.push_back(std::move(entry));
    }
    start = end + 1;
  }
  return entries;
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
