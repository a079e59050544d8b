#include "store/inbox_store.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/directory_flush.h"
#include "platform/exit_guard.h"
#include "platform/file.h"
#include "platform/locked_file.h"
#include "platform/regular_file.h"
#include "platform/shared_container.h"
#include "platform/system_error.h"
#include "store/inbox_row.h"

namespace store {

using platform::Error;
using platform::Result;
using Step = StoreFailure::Step;

namespace {


// The store's failure for a failed locked open.
StoreFailure openFailure(const platform::LockedOpenFailure& failure) {
  using Open = platform::LockedOpenFailure::Step;
  switch (failure.step) {
    case Open::kFstat: return StoreFailure{Step::kFstat, failure.error};
    case Open::kNotRegularFile: return StoreFailure{Step::kNotRegularFile};
    case Open::kNotOwned: return StoreFailure{Step::kNotOwned};
    case Open::kLockTimedOut: return StoreFailure{Step::kLockTimedOut};
    case Open::kOpen:
    case Open::kLock:
    case Open::kLstat: break;
  }
  return StoreFailure{Step::kOpen, failure.error};
}

// Opens, locks and checks the inbox. Where no notes app makes the shared
// directory, the first save does: an open that fails (no directory,
// something else in its place, a name the system refuses) has the directory
// looked at, and made when missing, before it is tried once more; a file or
// a link to nothing in its place stays, and is named in the failure. A save
// that opens its file looks at nothing else. The notes app's own container
// (`makesDirectory` false) is never made here.
Result<platform::LockedFile, StoreFailure> openInbox(const std::string& directory, const std::string& path,
                                                     std::chrono::milliseconds lockWait, bool makesDirectory) {
  // Read and write, so that the last byte can be looked at (a torn tail);
  // append, so that every write lands at the end; created when missing;
  // under the exclusive lock, waited for a bounded time; only our own file:
  // in a directory others can write to, another user may put his there.
  const platform::LockedFile::Options options{.mode = platform::OpenMode::kReadAppend,
                                              .lock = platform::FileLock::Kind::kExclusive,
                                              .create = true,
                                              .wait = lockWait,
                                              .ownedByMe = true};
  {
    auto opened = platform::LockedFile::open(path, options);
    if (opened) return std::move(*opened);
    if (!makesDirectory || opened.error().step != platform::LockedOpenFailure::Step::kOpen)
      return openFailure(opened.error());
  }
  if (auto made = platform::makeSharedContainer(directory); !made)
    return StoreFailure{Step::kMakeDirectory, made.error().error, std::move(made).error()};
  auto opened = platform::LockedFile::open(path, options);
  if (!opened) return openFailure(opened.error());
  return std::move(*opened);
}

// Undoes the bytes of a failed or short write, still under the lock, so the
// notes app never sees a torn line. Best effort: the failure being reported
// is the write's, and what a failed rollback leaves is cut by the next append.
void rollBack(platform::FileRef file, std::int64_t sizeBefore) {
  const Result<std::int64_t, platform::SystemError> now = platform::fileSize(file);
  if (!now || *now == sizeBefore) return;
  if (platform::truncateFile(file, sizeBefore)) (void)platform::flushFile(file);
}

// Writes the whole line at the end of the file; nothing when it is all
// there. A write cut short (a disk that fills up, a file-size limit) is
// followed by one for the rest, which either completes the line or fails and
// so names the system's reason (ENOSPC, EDQUOT, EFBIG) for the answer.
std::optional<StoreFailure> writeWhole(platform::FileRef file, std::string_view line) {
  while (!line.empty()) {
    const Result<std::size_t, platform::SystemError> written = platform::appendSome(file, line);
    if (!written) return StoreFailure{Step::kWrite, written.error()};
    if (*written == 0) return StoreFailure{Step::kShortWrite};  // no progress, and no reason given
    line.remove_prefix(*written);
  }
  return std::nullopt;
}

// The length of the file's whole lines: the offset just after its last LF,
// or 0 when it has none; else the error of the read that failed. The last
// byte is read first: it is an LF but after a torn row, which is rare.
Result<std::int64_t, platform::SystemError> wholeLinesLength(platform::FileRef file, std::int64_t size) {
  char last = 0;
  if (auto read = platform::readExactly(file, &last, 1, size - 1); !read) return Error{read.error()};
  if (last == '\n') return size;
  constexpr std::int64_t kChunk = 64 * 1024;
  std::string chunk(static_cast<size_t>(std::min(size, kChunk)), '\0');
  for (std::int64_t end = size - 1; end > 0;) {
    const std::int64_t from = std::max<std::int64_t>(0, end - kChunk);
    const size_t length = static_cast<size_t>(end - from);
    if (auto read = platform::readExactly(file, chunk.data(), length, from); !read) return Error{read.error()};
    if (const size_t lf = std::string_view(chunk.data(), length).rfind('\n'); lf != std::string_view::npos)
      return from + static_cast<std::int64_t>(lf) + 1;
    end = from;
  }
  return std::int64_t{0};
}

// Writes and flushes the line on a locked, checked file; the caller closes
// the file.
AppendResult writeLine(const platform::LockedFile& inbox, std::string_view line, const std::string& directory,
                       std::string ts, const platform::Log& log) {
  // The parent watchdog and the termination signals may end the process at
  // any moment; they wait for this section, so a row is either whole in the
  // file or not there at all.
  const platform::ExitGuard wholeRowOrNone;
  const platform::FileRef file = inbox.file();
  std::int64_t sizeBefore = inbox.size();

  // A file this append created is durable only with its directory entry:
  // the directory is opened before anything is written, so that a directory
  // that cannot be flushed is reported with no row left behind.
  platform::File createdDirectory;
  if (inbox.created()) {
    auto dir = platform::openDirectoryForFlush(directory);
    if (!dir) return StoreFailure{Step::kFlush, dir.error()};
    createdDirectory = std::move(*dir);
  }

  // A writer that died mid-row, or a rollback that failed, leaves a line
  // without its LF. Under our lock it is nobody's acknowledged row: it is cut
  // back to the last whole line and flushed before the row goes on.
  if (sizeBefore > 0) {
    const Result<std::int64_t, platform::SystemError> whole = wholeLinesLength(file, sizeBefore);
    if (!whole) return StoreFailure{Step::kRead, whole.error()};
    if (*whole != sizeBefore) {
      if (auto cut = platform::truncateFile(file, *whole); !cut) return StoreFailure{Step::kWrite, cut.error()};
      if (auto flushed = platform::flushFile(file); !flushed)
        return StoreFailure{Step::kFlush, flushed.error()};
      log("cut a torn row of " + std::to_string(sizeBefore - *whole) + " bytes from the end of " +
          std::string(kInboxFileName));
      sizeBefore = *whole;
    }
  }

  if (std::optional<StoreFailure> failed = writeWhole(file, line)) {
    rollBack(file, sizeBefore);
    return *failed;
  }

  // fsync, reported under the flush name clients already match on. A
  // failed flush leaves the complete line in the file.
  if (auto flushed = platform::flushFile(file); !flushed) return StoreFailure{Step::kFlush, flushed.error()};
  // Done under the lock, so no later writer to this file can return before
  // the entry is durable.
  if (createdDirectory) {
    if (auto flushed = platform::flushDirectory(createdDirectory); !flushed)
      return StoreFailure{Step::kFlush, flushed.error()};
  } else if (sizeBefore == 0) {
    // Made by another writer that has not written yet: its own append
    // flushes the entry, so a failure here is no failure of this row.
    if (auto flushed = platform::flushDirectory(directory); !flushed)
      log("could not flush the directory of " + std::string(kInboxFileName) + ": " +
          flushed.error().error.text());
  }
  return ts;
}

}  // namespace

InboxStore::InboxStore(platform::ContainerLookup locateContainer, platform::WallClock now, platform::Log log,
                       std::chrono::milliseconds lockWait)
    : locateContainer_(std::move(locateContainer)), now_(std::move(now)), log_(std::move(log)), lockWait_(lockWait) {}

AppendResult InboxStore::append(std::string content, const std::optional<std::string>& title,
                                std::string_view clientName, std::string_view clientVersion,
                                std::string_view status) {
  // The shared directory, looked up afresh; nothing else happens without it.
  const std::optional<std::string> directory = locateContainer_();
  if (!directory) return StoreFailure{Step::kNoContainer};
  // Where no notes app makes the directory, the first save does (see
  // openInbox); the notes app's own container is never made here.
  const bool notesAppMakesIt = platform::notesAppMakes(*directory);
  const std::string path = platform::joinPath(*directory, kInboxFileName);

  // Time, row id, row, line: all before the open, so ts is the time
  // before any wait for the lock.
  std::optional<std::string> ts = formatRowTimestamp(now_());
  if (!ts) return StoreFailure{Step::kEncode};
  InboxRow row{*ts,  newRowId(), std::string(kRowTool), std::move(content), title, std::string(clientName),
               std::string(clientVersion), std::string(status)};
  std::string line = encodeRow(row);
  line.push_back('\n');

  // Open, lock and check; every failure closes what it opened.
  auto opened = openInbox(*directory, path, lockWait_, /*makesDirectory=*/!notesAppMakesIt);
  if (!opened) {
    if (notesAppMakesIt && opened.error().step == Step::kOpen && opened.error().error &&
        opened.error().error->nothingThere())
      log_("no " + *directory +
           ": the Mirrow notes app makes this folder, its group container, the first time it runs");
    return std::move(opened).error();
  }

  // Write and flush; the lock goes and the file closes with `opened`.
  return writeLine(*opened, line, *directory, std::move(*ts), log_);
}

}  // namespace store
