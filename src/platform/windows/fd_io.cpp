#include "platform/fd_io.h"

#include <algorithm>
#include <cerrno>

#include "platform/windows/support.h"

namespace platform {

// Straight to the handle, past the C runtime: no text-mode translation and
// no buffer of its own. A pipe handle blocks until it has room or data.
bool writeAll(int fd, std::string_view bytes) {
  const HANDLE handle = handleOf(fd);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(handle, bytes.data(), size, &written, nullptr)) {
      // The callers name the reason from errno, as the POSIX write leaves it.
      errno = lastErrorAsErrno();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool LineReader::readChunk() {
  // Reading zero-fills only the room it reads into, so a short-lived
  // process starts small.
  const size_t chunk = std::min(buffer_.capacity() - scanned_, kMaxChunk);
  buffer_.resize(scanned_ + chunk);
  DWORD got = 0;
  // A pipe whose writer closed its end reports ERROR_BROKEN_PIPE: the end of
  // input, as is any other failure.
  const bool read = ::ReadFile(handleOf(fd_), buffer_.data() + scanned_, static_cast<DWORD>(chunk), &got, nullptr);
  buffer_.resize(scanned_ + (read ? got : 0));
  if (!read || got == 0) ended_ = true;
  return !ended_;
}

}  // namespace platform
