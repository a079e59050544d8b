#include "platform/fd_io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"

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
    const ssize_t written = retryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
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

bool LineReader::readChunk() {
  // Reading zero-fills only the room it reads into, so a short-lived
  // process starts small.
  const size_t chunk = std::min(buffer_.capacity() - scanned_, kMaxChunk);
  buffer_.resize(scanned_ + chunk);
  const int fd = descriptorOf(input_);
  ssize_t got;
  while ((got = retryOnInterrupt([&] { return ::read(fd, buffer_.data() + scanned_, chunk); })) < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    waitUntilReady(fd, POLLIN);
  }
  buffer_.resize(scanned_ + (got > 0 ? static_cast<size_t>(got) : 0));
  if (got <= 0) ended_ = true;  // an unreadable input counts as its end
  return !ended_;
}

}  // namespace platform
