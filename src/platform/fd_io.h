// I/O on open files, the standard streams among them: whole writes and line
// reads that survive interrupted calls, partial transfers on pipes and
// streams the host made non-blocking (whose flags are shared with it and
// left alone).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

// Writes all of `bytes` to `file`, retrying after EINTR and partial writes, and
// waiting for room when a non-blocking descriptor has none (EAGAIN). Gives up
// silently on any other error (a reader that went away gives EPIPE, since
// SIGPIPE is ignored). Returns whether every byte was written.
bool writeAll(FileRef file, std::string_view bytes);
// Writes `line` and a line feed after it as writeAll does, in one call where
// the system gathers a write from two places, so that the line is not copied
// to be given its end.
bool writeLine(FileRef file, std::string_view line);

// Reads LF-terminated lines from an open file, each at most a fixed length:
// a longer line is skipped up to its LF without being held in memory.
class LineReader {
 public:
  enum class Next {
    kLine,      // `line` holds the next line, without its LF
    kTooLong,   // a line longer than the limit was skipped
    kNoMemory,  // a line that did not fit in the memory left was skipped
    kEnd,       // the input ended or can no longer be read
  };

  LineReader(FileRef input, size_t maxLineBytes) : input_(input), maxLineBytes_(maxLineBytes) {}

  // A last line without LF counts as a line. Waits for data when a
  // non-blocking descriptor has none yet (EAGAIN).
  Next next(std::string& line);

 private:
  // Gives buffer_[start_, end) out as `line` and moves start_ to `next`.
  void handOut(std::string& line, size_t end, size_t next);
  // Makes room for the next read; false when memory ran out.
  bool makeRoom();
  // Reads the next chunk into the buffer; false at the end of input.
  bool readChunk();
  // Where the next read goes: the end of what is filled, at most a chunk
  // and no more than the capacity holds, so that no read reallocates. Only
  // bytes never read into before are zeroed, so a short-lived process
  // starts small.
  std::span<char> roomToRead();
  // Drops the line being read, and reads on until its LF is dropped too.
  void skipRestOfLine();

  // Every read goes into the buffer's spare room, at least kMinRoom and at
  // most kMaxChunk (a pipe's capacity); a buffer that grows makes room for
  // kMinChunk at least.
  static constexpr size_t kMinChunk = 4 * 1024, kMaxChunk = 64 * 1024, kMinRoom = kMinChunk / 2;

  FileRef input_;
  size_t maxLineBytes_;
  std::string buffer_;  // its size: as far as it has been read into (its bytes are set)
  size_t filled_ = 0;   // the end of what has been read and not yet handed out
  size_t start_ = 0;    // where the next line begins in buffer_
  size_t scanned_ = 0;  // buffer_ holds no LF between start_ and here
  bool ended_ = false;
};

}  // namespace platform
