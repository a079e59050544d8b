// Descriptor I/O for the standard streams: whole writes and line reads that
// survive interrupted calls and partial transfers on pipes.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Writes all of `bytes` to `fd`, retrying after EINTR and partial writes.
// Gives up silently on any other error (a reader that went away gives EPIPE,
// since SIGPIPE is ignored). Returns whether every byte was written.
bool writeAll(int fd, std::string_view bytes);

// Reads LF-terminated lines of any length from a descriptor.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its LF; a last line without LF counts as a line.
  // False at the end of input, or when the descriptor can no longer be read.
  bool next(std::string& line);

 private:
  // Gives buffer_[start_, end) out as `line` and moves start_ to `next`.
  void handOut(std::string& line, size_t end, size_t next);

  int fd_;
  std::string buffer_;
  size_t start_ = 0;    // where the next line begins in buffer_
  size_t scanned_ = 0;  // buffer_ holds no LF between start_ and here
  bool ended_ = false;
};

}  // namespace platform
