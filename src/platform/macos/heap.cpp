#include "platform/heap.h"

#include <malloc/malloc.h>

namespace platform {

void keepFreedMemoryInTheHeap() {
  // Nothing to set: macOS's allocator keeps freed blocks of every size in
  // its zones (large ones too, up to its own cache limit) and reuses them.
}

void releaseFreedMemory() {
  // Asks every zone to return its free pages (0: as much as it can).
  ::malloc_zone_pressure_relief(nullptr, 0);
}

}  // namespace platform
