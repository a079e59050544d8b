#include "app/diagnostic_log.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "app/syslog_probe.h"
#include "platform/eintr.h"
#include "platform/fd_io.h"
#include "platform/log_text.h"

namespace app {

namespace {

// Where the stderr copy of a line goes, worked out once.
struct StderrSink {
  int fd = STDERR_FILENO;
  bool nonBlocking = false;
  bool socket = false;
};

StderrSink findStderrSink() {
  StderrSink sink;
  struct stat status {};
  if (::fstat(STDERR_FILENO, &status) != 0) return sink;
  if (S_ISFIFO(status.st_mode)) {
    // A pipe the host may never read. Opened anew through /proc it is an
    // open file description of our own, non-blocking, so a full pipe makes
    // the write fail at once; the host's description and its flags stay as
    // they are.
    const int fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) sink = {fd, true, false};
  } else if (S_ISSOCK(status.st_mode)) {
    sink.socket = true;  // sent with MSG_DONTWAIT, for the same reason
  }
  return sink;
}

void writeToStderr(std::string_view line) {
  static const StderrSink sink = findStderrSink();
  // One call for the whole line, at most PIPE_BUF bytes, so that a pipe
  // takes all of it or none; a line that finds no room is dropped.
  if (sink.socket) {
    platform::retryOnInterrupt(
        [&] { return ::send(sink.fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
  } else if (sink.nonBlocking) {
    platform::retryOnInterrupt([&] { return ::write(sink.fd, line.data(), line.size()); });
  } else {
    platform::writeAll(sink.fd, line);  // a file or a terminal
  }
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
  writeToStderr(diagnosticLine(pid, escaped));
}

}  // namespace app
