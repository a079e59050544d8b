#include "store/inbox_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/exit_guard.h"
#include "platform/unique_fd.h"
#include "store/inbox_row.h"

namespace store {

namespace errors = jsonrpc::errors;

namespace {

// Read and write, so that the last byte can be looked at (a torn tail);
// append, so that every write lands at the end; never through a symbolic
// link; not inherited by children; never blocking on a FIFO or device; never
// a controlling terminal.
constexpr int kOpenFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr mode_t kCreateMode = 0600;

// How often the open starts over because the file at the path changed under
// it (created and removed again, or renamed or removed while this append
// waited for the lock). Each start-over needs another process to change the
// file again, so the bound is only reached by a process that does nothing else.
constexpr int kMaxOpenAttempts = 64;

std::string errorText(int error) { return std::strerror(error); }

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int lockExclusive(int fd) {
  int result;
  do result = ::flock(fd, LOCK_EX);
  while (result != 0 && errno == EINTR);
  return result;
}

// The locked file: its descriptor, whether this append created it, and its
// fstat taken under the lock.
struct LockedFile {
  platform::UniqueFd fd;
  bool created = false;
  struct stat status {};
};

// Opens (creating race-free), locks, fstats, checks the type, and
// checks that the descriptor still names the file at the path.
std::variant<LockedFile, StoreFailure> openLocked(const std::string& path) {
  int lastError = 0;
  for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
    LockedFile file;
    int fd = openRetrying(path.c_str(), kOpenFlags);
    if (fd < 0 && errno == ENOENT) {
      fd = openRetrying(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, kCreateMode);
      if (fd < 0 && errno == EEXIST) {  // made by someone else meanwhile: open that
        lastError = EEXIST;
        continue;
      }
      file.created = fd >= 0;
    }
    if (fd < 0) return errors::storeOpenFailed(errorText(errno));
    file.fd.reset(fd);

    if (lockExclusive(fd) != 0) return errors::storeOpenFailed(errorText(errno));
    if (::fstat(fd, &file.status) != 0) return errors::storeFstatFailed(errorText(errno));
    if (!S_ISREG(file.status.st_mode)) return errors::storeNotRegularFile();

    // While this append waited for the lock, the notes app may have renamed
    // or removed the file: a row written now would miss the pending file.
    struct stat atPath {};
    if (::lstat(path.c_str(), &atPath) != 0) {
      if (errno != ENOENT) return errors::storeOpenFailed(errorText(errno));
    } else if (file.status.st_nlink > 0 && atPath.st_dev == file.status.st_dev &&
               atPath.st_ino == file.status.st_ino) {
      return file;
    }
    lastError = ESTALE;  // closing drops the lock; nothing was written
  }
  return errors::storeOpenFailed(errorText(lastError));
}

// Undoes the bytes of a failed or short write, still under the lock, so the
// notes app never sees a torn line. Best effort: the failure being reported
// is the write's.
void rollBack(int fd, off_t sizeBefore) {
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_size == sizeBefore) return;
  if (::ftruncate(fd, sizeBefore) == 0) ::fsync(fd);
}

// Makes the file's directory entry durable (Linux needs this for a new file).
// Returns 0 or the errno of the failing call.
int flushDirectory(const std::string& directory) {
  platform::UniqueFd dir(openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno;
  if (::fsync(dir.get()) != 0) return errno;
  return 0;
}

// Writes and flushes the line on a locked, checked file; the caller closes
// the descriptor.
AppendResult writeLine(LockedFile& file, std::string_view line, const std::string& directory,
                       std::string ts) {
  // The parent watchdog may end the process at any moment; it waits for this
  // section, so a row is either whole in the file or not there at all.
  const platform::ExitGuard wholeRowOrNone;
  const int fd = file.fd.get();
  const off_t sizeBefore = file.status.st_size;
  const auto unlock = [fd] { ::flock(fd, LOCK_UN); };

  // A crash or a killed writer may have left a line without its LF: the row
  // then starts on a line of its own, and the torn tail stays as it is.
  std::string withBreak;
  if (sizeBefore > 0) {
    char last = '\n';
    ssize_t got;
    do got = ::pread(fd, &last, 1, sizeBefore - 1);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
      const int error = errno;
      unlock();
      return errors::storeWriteFailed(errorText(error));
    }
    if (got == 1 && last != '\n') {
      withBreak.reserve(line.size() + 1);
      withBreak.push_back('\n');
      withBreak += line;
      line = withBreak;
    }
  }

  // One write and no retry: a partial line is rolled back, never completed.
  const ssize_t written = ::write(fd, line.data(), line.size());
  if (written < 0) {
    const int error = errno;
    rollBack(fd, sizeBefore);
    unlock();
    return errors::storeWriteFailed(errorText(error));
  }
  if (static_cast<size_t>(written) != line.size()) {
    rollBack(fd, sizeBefore);
    unlock();
    return errors::storeShortWrite();
  }

  // fsync, reported under the flush name clients already match on. A
  // failed flush leaves the complete line in the file.
  if (::fsync(fd) != 0) {
    const int error = errno;
    unlock();
    return errors::storeFlushFailed(errorText(error));
  }
  // A file that is new (made by this append, or by another writer that has
  // not written yet) is durable only with its directory entry. Done under the
  // lock, so no later writer to this file can return before it.
  if (file.created || sizeBefore == 0) {
    if (const int error = flushDirectory(directory); error != 0) {
      unlock();
      return errors::storeFlushFailed(errorText(error));
    }
  }
  unlock();
  return ts;
}

}  // namespace

InboxStore::InboxStore(ContainerLookup locateContainer, Clock now)
    : locateContainer_(std::move(locateContainer)), now_(std::move(now)) {}

AppendResult InboxStore::append(std::string content, const std::optional<std::string>& title,
                                std::string_view clientName, std::string_view clientVersion,
                                std::string_view status) {
  // The shared directory, looked up afresh; nothing else happens without it.
  const std::optional<std::string> directory = locateContainer_();
  if (!directory) return errors::containerUnavailable();
  std::string path = *directory;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path += kInboxFileName;

  // Time, row id, row, line: all before the open, so ts is the time
  // before any wait for the lock.
  std::string line;
  std::string ts;
  try {
    std::optional<std::string> stamp = formatRowTimestamp(now_());
    if (!stamp) return errors::storeEncodeFailed();
    ts = std::move(*stamp);
    InboxRow row{ts,    newRowId(),          "appendToInbox",
                 std::move(content),         title,
                 std::string(clientName),    std::string(clientVersion),
                 std::string(status)};
    line = encodeRow(row);
    line.push_back('\n');
  } catch (const std::exception&) {
    return errors::storeEncodeFailed();
  }

  // Open, lock and check; every failure closes what it opened.
  auto opened = openLocked(path);
  if (auto* failure = std::get_if<StoreFailure>(&opened)) return std::move(*failure);
  LockedFile& file = std::get<LockedFile>(opened);

  // Write, flush, unlock; the descriptor closes when `opened` goes.
  return writeLine(file, line, *directory, std::move(ts));
}

}  // namespace store
