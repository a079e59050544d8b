#include "app/entry.h"

#include <signal.h>
#include <unistd.h>

#include "app/arguments.h"
#include "app/diagnostic_log.h"
#include "app/parent_watchdog.h"
#include "app/request_loop.h"
#include "mcp/server.h"
#include "platform/fd_io.h"
#include "platform/heap.h"
#include "platform/server_version.h"
#include "platform/shared_container.h"
#include "platform/standard_descriptors.h"

namespace app {

int runServer(const std::vector<std::string>& arguments) {
  // Before anything is opened: the inbox must never get number 1 or 2.
  if (!platform::openClosedStandardDescriptors()) return 1;
  const Arguments read = readArguments(arguments);
  if (read.action == Arguments::Action::kPrintHelp) {
    platform::writeAll(STDOUT_FILENO, helpText(platform::serverVersion()));
    return 0;
  }
  if (read.action == Arguments::Action::kPrintVersion) {
    platform::writeAll(STDOUT_FILENO, "mirrow-mcp " + platform::serverVersion() + "\n");
    return 0;
  }

  const int terminationSignals = takeTerminationSignals();
  // A reader that closed stdout gives EPIPE rather than killing us; a file
  // size limit gives the store a short write to roll back rather than
  // killing us in the middle of a row.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  platform::keepFreedMemoryInTheHeap();

  log("starting v" + platform::serverVersion());
  if (!read.ignored.empty()) log(ignoredArgumentsMessage(read.ignored));
  startParentWatchdog(terminationSignals);

  mcp::Server server({
      .log = log,
      .serverVersion = platform::serverVersion(),
      .sharedContainer = platform::sharedContainer,
      .now = std::chrono::system_clock::now,
  });
  runRequestLoop(STDIN_FILENO, STDOUT_FILENO,
                 [&server](std::string& line) { return server.answer(line); }, log);

  log("stdin closed; exiting");
  return 0;
}

}  // namespace app
