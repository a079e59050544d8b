#include "platform/write_behind.h"

#include <fcntl.h>

#include "platform/posix/descriptor.h"

namespace platform {

void WriteBehind::appended(FileRef file, std::int64_t end) {
  if (end - started_ < kStep) return;
  const int fd = descriptorOf(file);
  // Starts writeback of the new stretch without waiting for it.
  ::sync_file_range(fd, started_, end - started_, SYNC_FILE_RANGE_WRITE);
  // Waits for the stretch started last time: this paces the appends to the
  // disk, so dirty data never piles up for one long flush at the end.
  if (started_ > waited_)
    ::sync_file_range(fd, waited_, started_ - waited_,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  waited_ = started_;
  started_ = end;
}

}  // namespace platform
