#include "jsonrpc/request_loop.h"

#include "platform/fd_io.h"

namespace jsonrpc {

void runRequestLoop(int inputFd, int outputFd, const LineAnswerer& answer) {
  platform::LineReader input(inputFd);
  std::string line;
  while (input.next(line)) {
    std::optional<std::string> reply = answer(line);
    if (!reply) continue;
    // The answer and its LF go out in one write, so a reader never sees a
    // line without its end.
    reply->push_back('\n');
    platform::writeAll(outputFd, *reply);
  }
}

}  // namespace jsonrpc
