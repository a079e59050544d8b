#include "platform/heap.h"

namespace platform {

// The Windows heap keeps freed blocks for reuse and decommits them on its
// own: there is no threshold to set and no trim to ask for.
void keepFreedMemoryInTheHeap() {}

void releaseFreedMemory() {}

}  // namespace platform
