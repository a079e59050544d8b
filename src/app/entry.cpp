/*
 * Runs the process from its arguments to its exit code. Help and version requests are answered on
 * stdout and return before any signal handling, logging or watchdog is set up. Otherwise the
 * process is prepared, the watchdog started, and one server answers each line the request loop
 * reads until that loop returns.
 */
#include "app/entry.h"

#include "app/arguments.h"
#include "app/diagnostic_log.h"
#include "app/request_loop.h"
#include "mcp/server.h"
#include "platform/fd_io.h"
#include "platform/heap.h"
#include "platform/process_lifetime.h"
#include "platform/server_version.h"
#include "platform/shared_container.h"
#include "platform/standard_descriptors.h"

namespace app {

int runServer(const std::vector<std::string>& arguments) {
  // Before anything is opened: the inbox must never get number 1 or 2.
  if (!platform::openClosedStandardDescriptors()) return 1;
  const Arguments read = readArguments(arguments);
  if (read.action == Arguments::Action::kPrintHelp) {
    platform::writeAll(platform::standardOutput(), helpText(platform::serverVersion()));
    return 0;
  }
  if (read.action == Arguments::Action::kPrintVersion) {
    platform::writeAll(platform::standardOutput(), "mirrow-mcp " + platform::serverVersion() + "\n");
    return 0;
  }

  // Taken before the watchdog starts, because the watchdog is handed the result.
  const int terminationRequests = platform::takeTerminationRequests();
  platform::ignoreSignalsThatCutWrites();
  platform::keepFreedMemoryInTheHeap();

  log("starting v" + platform::serverVersion());
  if (!read.ignored.empty()) log(ignoredArgumentsMessage(read.ignored));
  platform::startParentWatchdog(terminationRequests, log);

  // One server lives for the whole loop, since the handshake and the rate limit carry over from
  // line to line; the lambda below only borrows it.
  mcp::Server server({
      .log = log,
      .serverVersion = platform::serverVersion(),
      .sharedContainer = platform::sharedContainer,
      .now = std::chrono::system_clock::now,
  });
  runRequestLoop(platform::standardInput(), platform::standardOutput(),
                 [&server](std::string& line) {
                   // An answer's log lines go to stderr in one write, before the answer.
                   const HeldLogLines together;
                   // The returned value is built before `together` is destroyed, so lines logged
                   // while answering are still held and then leave as a group.
                   return server.answer(line);
                 },
                 log);

  log("stdin closed; exiting");
  return 0;
}

}  // namespace app
