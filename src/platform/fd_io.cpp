#include "platform/fd_io.h"

#include <unistd.h>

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

bool LineReader::next(std::string& line) {
  constexpr size_t kChunk = 64 * 1024;
  for (;;) {
    const char* data = buffer_.data();
    if (const void* lf = std::memchr(data + scanned_, '\n', buffer_.size() - scanned_)) {
      size_t end = static_cast<const char*>(lf) - data;
      line.assign(data + start_, end - start_);
      start_ = scanned_ = end + 1;
      return true;
    }
    if (ended_) {
      if (start_ == buffer_.size()) return false;
      line.assign(data + start_, buffer_.size() - start_);
      start_ = scanned_ = buffer_.size();
      return true;
    }
    buffer_.erase(0, start_);  // drop the lines already handed out
    start_ = 0;
    scanned_ = buffer_.size();
    buffer_.resize(scanned_ + kChunk);
    ssize_t got = ::read(fd_, buffer_.data() + scanned_, kChunk);
    while (got < 0 && errno == EINTR) got = ::read(fd_, buffer_.data() + scanned_, kChunk);
    buffer_.resize(scanned_ + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got <= 0) ended_ = true;  // an unreadable input counts as its end
  }
}

}  // namespace platform
