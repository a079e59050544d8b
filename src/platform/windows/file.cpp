/*
 * Closes a held handle, then marks the File empty.
 */
#include "platform/file.h"

#include "platform/windows/support.h"

namespace platform {

void File::close() {
  if (!*this) return;
  // CloseHandle may overwrite an error the caller has yet to read.
  const DWORD saved = ::GetLastError();
  ::CloseHandle(handleOf(*this));
  ::SetLastError(saved);
  native_ = FileRef::kNone;
}

}  // namespace platform
