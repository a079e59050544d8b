/*
 * Reads one line at a time and sends at most one reply for it before the next read. Lines the
 * reader could not deliver are answered here with an encoded error, the others by `answer`.
 * `releaseFreedMemory` runs after the reply to a large or refused line.
 */
#include "app/request_loop.h"

#include "jsonrpc/errors.h"
#include "jsonrpc/protocol.h"
#include "platform/fd_io.h"
#include "platform/heap.h"

namespace app {

void runRequestLoop(platform::FileRef inputFile, platform::FileRef outputFile, const LineAnswerer& answer,
                    const platform::Log& log) {
  using Next = platform::LineReader::Next;
  platform::LineReader input(inputFile, kMaxLineBytes);
  std::string line;
  for (Next next; (next = input.next(line)) != Next::kEnd;) {
    bool large = true;
    // Owns the error text that `reply` views, so it is declared outside the branches to live until
    // the write.
    std::string refusal;
    std::optional<std::string_view> reply;
    if (next == Next::kTooLong) {
      log("refused a message longer than " + std::to_string(kMaxLineBytes) + " bytes");
      reply = refusal = jsonrpc::encodeError(std::nullopt, jsonrpc::errors::messageTooLong(kMaxLineBytes));
    } else if (next == Next::kNoMemory) {
      log("not enough memory to read a message; answered with an error");
      reply = refusal = jsonrpc::encodeError(std::nullopt, jsonrpc::errors::notEnoughMemory());
    } else {
      large = line.size() > platform::kLargeMessageBytes;
      reply = answer(line);
    }
    // The answer and its LF go out in one write, so a reader never sees a
    // line without its end.
    if (reply) platform::writeLine(outputFile, *reply);
    if (large) platform::releaseFreedMemory();
  }
}

}  // namespace app
