#include "platform/fd_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void LineReader::handOut(std::string& line, size_t end, size_t next) {
  const size_t rest = buffer_.size() - next;
  if (start_ > 0 || end <= rest) {
    line.assign(buffer_, start_, end - start_);
    start_ = scanned_ = next;
    return;
  }
  // A line that fills the buffer (a long one, read over many chunks) changes
  // hands instead of being copied: only what follows it is copied back, into
  // the storage `line` had.
  line.swap(buffer_);
  buffer_.assign(line, next, rest);
  line.resize(end);
  start_ = scanned_ = 0;
}

bool LineReader::next(std::string& line) {
  // Each read goes into the buffer's spare room, at least kMinChunk and at
  // most kMaxChunk (a pipe's capacity). Every page the buffer touches is a
  // page fault, which costs more than copying the page: reading zero-fills
  // only the room it reads into, so a short-lived process starts small; and a
  // full buffer grows fourfold, so a long line is copied over less often
  // (room not yet read into costs no memory).
  constexpr size_t kMinChunk = 4 * 1024, kMaxChunk = 64 * 1024;
  for (;;) {
    const char* data = buffer_.data();
    if (const void* lf = std::memchr(data + scanned_, '\n', buffer_.size() - scanned_)) {
      const size_t end = static_cast<const char*>(lf) - data;
      handOut(line, end, end + 1);
      return true;
    }
    if (ended_) {
      if (start_ == buffer_.size()) return false;
      handOut(line, buffer_.size(), buffer_.size());
      return true;
    }
    buffer_.erase(0, start_);  // drop the lines already handed out
    start_ = 0;
    scanned_ = buffer_.size();
    if (buffer_.capacity() - scanned_ < kMinChunk)
      buffer_.reserve(std::max(scanned_ + kMinChunk, 4 * buffer_.capacity()));
    const size_t chunk = std::min(buffer_.capacity() - scanned_, kMaxChunk);
    buffer_.resize(scanned_ + chunk);
    ssize_t got = ::read(fd_, buffer_.data() + scanned_, chunk);
    while (got < 0 && errno == EINTR) got = ::read(fd_, buffer_.data() + scanned_, chunk);
    buffer_.resize(scanned_ + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got <= 0) ended_ = true;  // an unreadable input counts as its end
  }
}

}  // namespace platform
