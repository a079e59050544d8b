#include "app/request_loop.h"

#include "platform/fd_io.h"
#include "platform/heap.h"

namespace app {

void runRequestLoop(int inputFd, int outputFd, const LineAnswerer& answer) {
  platform::LineReader input(inputFd);
  std::string line;
  // A message this long leaves megabytes of freed buffers behind; ordinary
  // requests leave next to nothing and are not slowed by a trim.
  constexpr size_t kLargeLine = 256 * 1024;
  while (input.next(line)) {
    const bool large = line.size() > kLargeLine;
    std::optional<std::string> reply = answer(line);
    if (reply) {
      // The answer and its LF go out in one write, so a reader never sees a
      // line without its end.
      reply->push_back('\n');
      platform::writeAll(outputFd, *reply);
    }
    if (large) platform::releaseFreedMemory();
  }
}

}  // namespace app
