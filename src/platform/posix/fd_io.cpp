#include "platform/fd_io.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"
#include "platform/posix/plain_write.h"

namespace platform {

namespace {

// Waits until `fd` is ready for `events`. A host may hand over non-blocking
// descriptors (EAGAIN): changing their flags would change them for the host
// too, so the wait is a poll instead.
void waitUntilReady(int fd, short events) {
  pollfd ready = {fd, events, 0};
  retryOnInterrupt([&] { return ::poll(&ready, 1, -1); });
}

}  // namespace

bool writeAll(FileRef file, std::string_view bytes) {
  const int fd = descriptorOf(file);
  while (!bytes.empty()) {
    const ssize_t written = retryOnInterrupt([&] { return plainWrite(fd, bytes.data(), bytes.size()); });
    if (written < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitUntilReady(fd, POLLOUT);
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool writeLine(FileRef file, std::string_view line) {
  const int fd = descriptorOf(file);
  char lineFeed = '\n';
  iovec pieces[] = {{const_cast<char*>(line.data()), line.size()}, {&lineFeed, 1}};
  const ssize_t written = retryOnInterrupt([&] { return plainWritev(fd, pieces, 2); });
  if (written == static_cast<ssize_t>(line.size() + 1)) return true;
  // A full pipe or a signal cut the write short: the rest goes as writeAll
  // sends it.
  const size_t sent = written > 0 ? static_cast<size_t>(written) : 0;
  if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
  return (sent >= line.size() || writeAll(file, line.substr(sent))) && (sent > line.size() || writeAll(file, "\n"));
}

bool LineReader::readChunk() {
  const std::span<char> room = roomToRead();
  const int fd = descriptorOf(input_);
  ssize_t got;
  while ((got = retryOnInterrupt([&] { return ::read(fd, room.data(), room.size()); })) < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    waitUntilReady(fd, POLLIN);
  }
  if (got > 0) filled_ += static_cast<size_t>(got);
  if (got <= 0) ended_ = true;  // an unreadable input counts as its end
  return !ended_;
}

}  // namespace platform
