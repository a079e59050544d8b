#include "platform/fd_io.h"

#include <algorithm>

#include "platform/windows/support.h"

namespace platform {

namespace {

// Writes all of `text` through `write` (WriteFile or WriteConsoleW, each of
// which writes some of at most `chunk` characters and says how many);
// false once one fails.
template <class Char, class Write>
bool writeWhole(std::basic_string_view<Char> text, size_t chunk, Write write) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!write(text.data(), static_cast<DWORD>(std::min(text.size(), chunk)), &written)) return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

// Straight to the handle, past the C runtime: no text-mode translation and
// no buffer of its own. A pipe handle blocks until it has room or data.
bool writeAll(FileRef file, std::string_view bytes) {
  const HANDLE handle = handleOf(file);
  // A console shows the bytes it is given in its own code page (437 or 850,
  // say), never as UTF-8: it is given the text in UTF-16, through the wide
  // call, in pieces older consoles take. The callers write whole lines, so
  // no character is split. Only a console has a console mode.
  if (DWORD mode = 0; ::GetConsoleMode(handle, &mode)) {
    const std::wstring text = wideFromUtf8(bytes);
    return writeWhole(std::wstring_view(text), 8192, [handle](const wchar_t* data, DWORD size, DWORD* written) {
      return ::WriteConsoleW(handle, data, size, written, nullptr);
    });
  }
  return writeWhole(bytes, size_t{1} << 30, [handle](const char* data, DWORD size, DWORD* written) {
    return ::WriteFile(handle, data, size, written, nullptr);
  });
}

bool writeLine(FileRef file, std::string_view line) {
  // WriteFile takes bytes from one place only.
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line).push_back('\n');
  return writeAll(file, whole);
}

bool LineReader::readChunk() {
  const std::span<char> room = roomToRead();
  DWORD got = 0;
  // A pipe whose writer closed its end reports ERROR_BROKEN_PIPE: the end of
  // input, as is any other failure.
  const bool read = ::ReadFile(handleOf(input_), room.data(), static_cast<DWORD>(room.size()), &got, nullptr);
  if (read) filled_ += got;
  if (!read || got == 0) ended_ = true;
  return !ended_;
}

}  // namespace platform
