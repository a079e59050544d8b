#include "platform/write_behind.h"

namespace platform {

void WriteBehind::appended(FileRef, std::int64_t end) {
  // macOS has no call that starts writeback of a range without waiting for
  // it (sync_file_range): its own writeback and the final F_FULLFSYNC carry
  // the data. The marks still follow the appends.
  waited_ = started_ = end;
}

}  // namespace platform
