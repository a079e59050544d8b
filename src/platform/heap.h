// Heap policy for a process that answers one message at a time, some of them
// megabytes long: the buffers one large message frees are reused by its next
// steps instead of being unmapped and faulted in again, and all of it goes
// back to the system once that message is answered. Its thresholds live
// here; the line reader hands a long line over instead of copying it.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// A message this long leaves megabytes of freed buffers behind: once it is
// answered they go back to the system. Ordinary messages leave next to
// nothing and are not slowed by a trim.
inline constexpr size_t kLargeMessageBytes = 256 * 1024;

// A buffer that grew beyond this for one message is let go once that message
// has been read, so that one large note does not stay pinned for the rest
// of the session; a smaller one is kept for the next message.
inline constexpr size_t kRetainedBufferBytes = 64 * 1024;

// Called once at start: keeps freed memory in the heap.
void keepFreedMemoryInTheHeap();

// Hands the heap's free memory back to the system.
void releaseFreedMemory();

// Lets `buffer`'s storage go when it holds more than kRetainedBufferBytes.
inline void releaseIfLarge(std::string& buffer) {
  if (buffer.capacity() > kRetainedBufferBytes) std::string().swap(buffer);
}

}  // namespace platform
