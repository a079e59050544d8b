#include "app/diagnostic_log.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <mutex>

#include "app/syslog_probe.h"
#include "platform/eintr.h"
#include "platform/fd_io.h"
#include "platform/log_text.h"

namespace app {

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

// Writes `line` (at most PIPE_BUF bytes, so that a pipe takes all of it or
// none); whether all of it went. Only a file or a terminal is waited for: a
// pipe or a socket gets one call that never waits.
bool writeLineTo(const StderrSink& sink, std::string_view line) {
  ssize_t written = -1;
  switch (sink.kind) {
    case StderrSink::Kind::kSocket:
      written = platform::retryOnInterrupt(
          [&] { return ::send(sink.fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
      break;
    case StderrSink::Kind::kHostsPipe: {
      // A write to a blocking pipe waits until a reader makes room. A pipe
      // reports POLLOUT only with a free buffer, which holds a whole line of
      // PIPE_BUF bytes: the write that follows cannot wait (our own threads
      // take turns under the caller's mutex).
      pollfd room{sink.fd, POLLOUT, 0};
      if (platform::retryOnInterrupt([&] { return ::poll(&room, 1, 0); }) != 1 || (room.revents & POLLOUT) == 0)
        return false;
      [[fallthrough]];
    }
    case StderrSink::Kind::kOwnPipe:
      written = platform::retryOnInterrupt([&] { return ::write(sink.fd, line.data(), line.size()); });
      break;
    case StderrSink::Kind::kFileOrTerminal: return platform::writeAll(sink.fd, line);
  }
  return written == static_cast<ssize_t>(line.size());
}

// A line that finds no room is dropped; the next one that gets through is
// preceded by a line that says how many were.
void writeToStderr(pid_t pid, std::string_view line) {
  static const StderrSink sink = findStderrSink();
  static std::mutex oneLineAtATime;
  static unsigned long dropped = 0;
  const std::lock_guard<std::mutex> lock(oneLineAtATime);
  if (dropped > 0 &&
      writeLineTo(sink, diagnosticLine(pid, "stderr was full: dropped " + std::to_string(dropped) + " log lines")))
    dropped = 0;
  if (dropped > 0 || !writeLineTo(sink, line)) ++dropped;
}

}  // namespace

std::string escapeControlCharacters(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(message.size());
  for (size_t i = 0; i < message.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    const bool c1 = c == 0xC2 && i + 1 < message.size() && static_cast<unsigned char>(message[i + 1]) <= 0x9F &&
                    static_cast<unsigned char>(message[i + 1]) >= 0x80;
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      escaped += "\\x";
      escaped.push_back(kHex[c >> 4]);
      escaped.push_back(kHex[c & 0xF]);
    } else if (c1) {
      const unsigned char code = static_cast<unsigned char>(message[++i]);
      escaped += "\\u00";
      escaped.push_back(kHex[code >> 4]);
      escaped.push_back(kHex[code & 0xF]);
    } else {
      escaped.push_back(static_cast<char>(c));
    }
  }
  return escaped;
}

std::string diagnosticLine(pid_t pid, std::string_view message) {
  constexpr std::string_view kName = "mirrow-mcp[", kAfterPid = "]: ", kCut = "\u2026";
  const std::string pidText = std::to_string(pid);
  const size_t room = PIPE_BUF - kName.size() - pidText.size() - kAfterPid.size() - 1;
  std::string line;
  line.reserve(kName.size() + pidText.size() + kAfterPid.size() + std::min(message.size(), room) + 1);
  line.append(kName).append(pidText).append(kAfterPid);
  if (message.size() <= room) {
    line.append(message);
  } else {
    line.append(platform::utf8Prefix(message, room - kCut.size())).append(kCut);
  }
  line.push_back('\n');
  return line;
}

void log(std::string_view message) {
  // No LOG_CONS or LOG_PERROR: stderr gets exactly our own line below. A
  // function-local static opens the log once, safely under concurrent use.
  static const bool opened = (::openlog("mirrow-mcp", 0, LOG_USER), true);
  (void)opened;
  static SyslogProbe syslogSocket(_PATH_LOG);
  // The server never forks, so its pid is asked once rather than per line.
  static const pid_t pid = ::getpid();
  const std::string escaped = escapeControlCharacters(message);
  if (syslogSocket.reachable()) ::syslog(LOG_INFO, "%s", escaped.c_str());
  writeToStderr(pid, diagnosticLine(pid, escaped));
}

}  // namespace app
