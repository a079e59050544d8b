// Heap policy for a process that answers one message at a time, some of them
// megabytes long: the buffers one large message frees are reused by its next
// steps instead of being unmapped and faulted in again, and all of it goes
// back to the system once that message is answered.
#pragma once

namespace platform {

// Called once at start: keeps freed memory in the heap.
void keepFreedMemoryInTheHeap();

// Hands the heap's free memory back to the system.
void releaseFreedMemory();

}  // namespace platform
