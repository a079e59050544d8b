#include "cli/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/file_io.h"
#include "platform/eintr.h"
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

std::variant<PendingFile, Failure> PendingFile::open(const SharedDirectory& directory, Access access) {
  PendingFile file(directory / store::kInboxFileName);
  // Never through a symbolic link (the server refuses one too); never
  // blocking on a FIFO put at the path; not inherited; never a controlling
  // terminal. Looking needs only reading; emptying needs writing too.
  const int flags = (access == Access::kLook ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const auto kind = access == Access::kLook ? platform::FileLock::Kind::kShared : platform::FileLock::Kind::kExclusive;
  for (int attempt = 0; attempt < platform::kMaxReopenAttempts; ++attempt) {
    file.lock_.reset();
    file.fd_.reset(platform::openRetrying(file.path_, flags));
    if (!file.fd_) {
      if (errno == ENOENT) return file;  // nothing saved yet
      return systemFailure(file.path_, "open", errno);
    }
    file.lock_.emplace(file.fd_.get(), kind);
    if (const int error = file.lock_->error()) return systemFailure(file.path_, "flock", error);
    if (::fstat(file.fd_.get(), &file.status_) != 0) return systemFailure(file.path_, "fstat", errno);
    if (!S_ISREG(file.status_.st_mode)) return Failure{file.path_ + ": not a regular file"};

    // The file may have been renamed, removed or replaced while we waited:
    // what counts is the file at the path now.
    switch (platform::whatIsAt(file.path_, file.status_)) {
      case platform::AtPath::kHeldFile: return file;
      case platform::AtPath::kUnknown: return systemFailure(file.path_, "lstat", errno);
      case platform::AtPath::kNothing:
        file.lock_.reset();
        file.fd_.reset();
        file.status_ = {};
        return file;
      case platform::AtPath::kOtherFile: break;
    }
  }
  return systemFailure(file.path_, "open", ESTALE);
}

std::variant<std::string, Failure> PendingFile::read() const {
  if (!exists()) return std::string();
  return readWhole(fd_.get(), path_);
}

std::optional<Failure> PendingFile::empty() const {
  if (!exists()) return std::nullopt;
  if (::ftruncate(fd_.get(), 0) != 0) return systemFailure(path_, "ftruncate", errno);
  // The emptied file must reach the disk before we say the notes moved: the
  // exported copies already have.
  if (::fsync(fd_.get()) != 0) return systemFailure(path_, "fsync", errno);
  return std::nullopt;
}

}  // namespace cli
