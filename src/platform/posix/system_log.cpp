#include "platform/system_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "platform/fd_io.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"
#include "platform/posix/plain_write.h"
#include "platform/posix/syslog_probe.h"

namespace platform {

namespace {

// Where the stderr copy of a line goes, worked out once, and how it is
// written there.
struct StderrSink {
  enum class Kind {
    kFileOrTerminal,  // written whole, waiting for room if need be
    kOwnPipe,         // a pipe opened anew, non-blocking: a full pipe fails the write at once
    kHostsPipe,       // the host's own pipe, which may block: written only when it has room
    kSocket,          // sent with MSG_DONTWAIT
  };
  int fd = STDERR_FILENO;
  Kind kind = Kind::kFileOrTerminal;
};

StderrSink findStderrSink() {
  StderrSink sink;
  struct stat status {};
  if (::fstat(STDERR_FILENO, &status) != 0) return sink;
  if (S_ISFIFO(status.st_mode)) {
    // A pipe the host may never read. Opened anew through /proc it is an
    // open file description of our own, non-blocking, so a full pipe makes
    // the write fail at once; the host's description and its flags stay as
    // they are. Without /proc (a container or an empty root that does not
    // mount it) the host's description is all there is.
    const int fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    sink.kind = fd >= 0 ? StderrSink::Kind::kOwnPipe : StderrSink::Kind::kHostsPipe;
    if (fd >= 0) sink.fd = fd;
  } else if (S_ISSOCK(status.st_mode)) {
    sink.kind = StderrSink::Kind::kSocket;
  }
  return sink;
}

// Writes `line` (at most kWholeLineWriteBytes, so that a pipe takes all of it or
// none); whether all of it went. Only a file or a terminal is waited for: a
// pipe or a socket gets one call that never waits.
bool writeLineTo(const StderrSink& sink, std::string_view line) {
  ssize_t written = -1;
  switch (sink.kind) {
    case StderrSink::Kind::kSocket:
      written = retryOnInterrupt(
          [&] { return ::send(sink.fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
      break;
    case StderrSink::Kind::kHostsPipe: {
      // A write to a blocking pipe waits until a reader makes room. A pipe
      // reports POLLOUT only with a free buffer, which holds a whole line of
      // kWholeLineWriteBytes: the write that follows cannot wait (our own threads
      // take turns under the caller's lock).
      pollfd room{sink.fd, POLLOUT, 0};
      if (retryOnInterrupt([&] { return ::poll(&room, 1, 0); }) != 1 || (room.revents & POLLOUT) == 0)
        return false;
      [[fallthrough]];
    }
    case StderrSink::Kind::kOwnPipe:
      written = retryOnInterrupt([&] { return plainWrite(sink.fd, line.data(), line.size()); });
      break;
    case StderrSink::Kind::kFileOrTerminal: return writeAll(borrowDescriptor(sink.fd), line);
  }
  return written == static_cast<ssize_t>(line.size());
}

}  // namespace

const std::string_view kDiagnosticsGoTo = "stderr and syslog";

ProcessId currentProcessId() { return ::getpid(); }

void sendToSystemLog(std::string_view message) {
  // No LOG_CONS or LOG_PERROR: stderr gets exactly the server's own line. A
  // function-local static opens the log once, safely under concurrent use.
  struct SystemLog {
    SystemLog() { ::openlog("mirrow-mcp", 0, LOG_USER); }
    SyslogProbe socket{_PATH_LOG};
  };
  static SystemLog systemLog;
  if (systemLog.socket.reachable()) ::syslog(LOG_INFO, "%.*s", static_cast<int>(message.size()), message.data());
}

bool writeToStderrWithoutWaiting(std::string_view line) {
  static const StderrSink sink = findStderrSink();
  return writeLineTo(sink, line);
}

}  // namespace platform
