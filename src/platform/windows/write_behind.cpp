#include "platform/write_behind.h"

namespace platform {

// The cache manager's lazy writer sends dirty pages to the disk a second or
// so after they are written, stretch by stretch: the final FlushFileBuffers
// finds little left.
void WriteBehind::appended(FileRef, std::int64_t) {}

}  // namespace platform
