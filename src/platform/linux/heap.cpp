#include "platform/heap.h"

#include <malloc.h>

namespace platform {

void keepFreedMemoryInTheHeap() {
  // glibc maps every block above 128 KiB on its own and unmaps it on free, so
  // each copy of a large note would fault in fresh pages (a slow path on
  // virtual machines). From the heap, a freed block is reused as it is; the
  // trim threshold keeps free space from being returned mid-message.
  ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

void releaseFreedMemory() { ::malloc_trim(0); }

}  // namespace platform
