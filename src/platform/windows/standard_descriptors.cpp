#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <io.h>

#include "platform/windows/support.h"

namespace platform {

namespace {

// The C runtime's numbers of the standard streams, the same as Linux's.
constexpr int kStandardInput = 0, kStandardOutput = 1, kStandardError = 2;

// The handle of the C runtime's stream `descriptor`: the one the parent gave,
// or the NUL that openClosedStandardDescriptors put in its place.
FileRef standardStream(int descriptor) {
  return borrowHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)));
}

}  // namespace

FileRef standardInput() { return standardStream(kStandardInput); }
FileRef standardOutput() { return standardStream(kStandardOutput); }
FileRef standardError() { return standardStream(kStandardError); }

bool openClosedStandardDescriptors() {
  for (int fd = kStandardInput; fd <= kStandardError; ++fd) {
    if (::_get_osfhandle(fd) == -1) {
      // A stream the parent gave us none for: NUL stands in, as /dev/null
      // does on Linux, so nothing meant for it lands in a file we open.
      const int opened = ::_open("NUL", _O_RDWR | _O_BINARY);
      if (opened < 0) return false;
      if (opened != fd) {
        const bool moved = ::_dup2(opened, fd) == 0;
        ::_close(opened);
        if (!moved) return false;
      }
    }
    // Binary mode: in text mode the C runtime writes every LF as CR LF and
    // reads CR LF as LF, which breaks the one-message-per-line framing.
    ::_setmode(fd, _O_BINARY);
  }
  return true;
}

}  // namespace platform
