#include "platform/fd_io.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/heap.h"

namespace platform {

void LineReader::handOut(std::string& line, size_t end, size_t next) {
  const size_t rest = filled_ - next;
  if (start_ > 0 || end <= rest) {
    // Sized, then copied over: a line no longer than the one before it (a
    // poll, say) costs the copy alone, and a longer one copies nothing of
    // the one before into its new storage.
    const size_t size = end - start_;
    if (size > line.capacity()) line.clear();
    line.resize(size);
    std::memcpy(line.data(), buffer_.data() + start_, size);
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
  filled_ = rest;
}

std::span<char> LineReader::roomToRead() {
  const size_t chunk = std::min(buffer_.capacity() - filled_, kMaxChunk);
  // Sizing a std::string zero-fills what it adds: the room read into before
  // keeps its size, so that each byte is zeroed once, not once a read.
  if (buffer_.size() < filled_ + chunk) buffer_.resize(filled_ + chunk);
  return {buffer_.data() + filled_, chunk};
}

bool LineReader::makeRoom() {
  // Drops the lines already handed out; the buffer keeps its size.
  std::memmove(buffer_.data(), buffer_.data() + start_, filled_ - start_);
  filled_ -= start_;
  start_ = 0;
  scanned_ = filled_;
  // Half a chunk of room is room enough: what a full read leaves of a short
  // line does not grow the buffer, however many short lines come at once.
  if (buffer_.capacity() - scanned_ >= kMinRoom) return true;
  // Every page the buffer touches is a page fault, which costs more than
  // copying the page: a full buffer grows fourfold, so a long line is copied
  // over less often (room not yet read into costs no memory), but never
  // beyond what the longest line and one chunk need.
  const size_t before = buffer_.capacity();
  const size_t wanted = std::max(scanned_ + kMinChunk, 4 * before);
  try {
    buffer_.reserve(std::min(wanted, maxLineBytes_ + kMaxChunk + 1));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The heap keeps what is freed (see heap.h): the storage a long line grew
  // out of goes back to the system at once, so that the line is not held in
  // memory once more beside itself.
  if (buffer_.capacity() != before && before > kLargeMessageBytes) releaseFreedMemory();
  return true;
}

void LineReader::skipRestOfLine() {
  // The storage of the part already read goes back; the rest passes through
  // one small buffer, however long the line.
  std::string().swap(buffer_);
  buffer_.reserve(kMaxChunk);
  for (;;) {
    filled_ = start_ = scanned_ = 0;
    if (!readChunk()) return;
    if (const void* lf = std::memchr(buffer_.data(), '\n', filled_)) {
      start_ = scanned_ = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data()) + 1;
      return;
    }
  }
}

LineReader::Next LineReader::next(std::string& line) {
  for (;;) {
    const char* data = buffer_.data();
    const void* lf = std::memchr(data + scanned_, '\n', filled_ - scanned_);
    const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : filled_;
    if (end - start_ > maxLineBytes_) {
      if (lf) {
        start_ = scanned_ = end + 1;
      } else {
        skipRestOfLine();
      }
      return Next::kTooLong;
    }
    if (lf) {
      handOut(line, end, end + 1);
      return Next::kLine;
    }
    if (ended_) {
      if (start_ == filled_) return Next::kEnd;
      handOut(line, filled_, filled_);
      return Next::kLine;
    }
    if (!makeRoom()) {
      skipRestOfLine();
      return Next::kNoMemory;
    }
    readChunk();
  }
}

}  // namespace platform
