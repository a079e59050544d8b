#include "app/diagnostic_log.h"

#include <mutex>

#include "platform/log_text.h"
#include "platform/system_log.h"

namespace app {

namespace {

// A line that finds no room is dropped; the next one that gets through is
// preceded by a line that says how many were.
void writeToStderr(platform::ProcessId pid, std::string_view line) {
  static std::mutex oneLineAtATime;
  static unsigned long dropped = 0;
  const std::lock_guard<std::mutex> lock(oneLineAtATime);
  if (dropped > 0 && platform::writeToStderrWithoutWaiting(diagnosticLine(
                        pid, "stderr was full: dropped " + std::to_string(dropped) + " log lines")))
    dropped = 0;
  if (dropped > 0 || !platform::writeToStderrWithoutWaiting(line)) ++dropped;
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

std::string diagnosticLine(platform::ProcessId pid, std::string_view message) {
  constexpr std::string_view kName = "mirrow-mcp[", kAfterPid = "]: ", kCut = "\u2026";
  const std::string pidText = std::to_string(pid);
  const size_t room = platform::kWholeLineWriteBytes - kName.size() - pidText.size() - kAfterPid.size() - 1;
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
  // The server never starts another process, so its id is asked once rather
  // than per line.
  static const platform::ProcessId pid = platform::currentProcessId();
  const std::string escaped = escapeControlCharacters(message);
  platform::sendToSystemLog(escaped);
  writeToStderr(pid, diagnosticLine(pid, escaped));
}

}  // namespace app
