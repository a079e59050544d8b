#include "app/diagnostic_log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/log_text.h"
#include "platform/system_log.h"

namespace app {

namespace {

// The lock over what goes to stderr. Another thread (the watchdog, with its
// last words) wants it next to never, so taking it is one exchange rather
// than a call into the thread library; a thread that finds it taken gives
// way until it is free.
class StderrLock {
 public:
  void lock() {
    for (unsigned tries = 0; taken_.exchange(true, std::memory_order_acquire); ++tries) {
      if (tries < 64) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the holder waits for a full terminal
      }
    }
  }
  void unlock() { taken_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> taken_{false};
};

// What goes to stderr, under one lock: the count of dropped lines, and the
// lines held while a request is answered.
struct StderrState {
  StderrLock lock;
  unsigned long dropped = 0;
  // The lines of the thread that holds its lines: a first line whose storage
  // lasts (a line made before, as most are) as a view of it, any more copied
  // into `held` with it.
  std::string_view heldLasting;
  std::string held;
  unsigned long heldLines = 0;
};

StderrState& stderrState() {
  static StderrState state;
  return state;
}

// Whether this thread's lines are held. One thread at a time holds them
// (the request loop's), and only this thread reads or writes its own flag, so
// taking up the hold needs no lock.
thread_local bool holdsItsLines = false;

// The server never starts another process, so its id is asked once rather
// than per line.
platform::ProcessId processId() {
  static const platform::ProcessId pid = platform::currentProcessId();
  return pid;
}

// Whether the line saying how many lines were dropped got through.
bool sayHowManyWereDropped(StderrState& state) {
  if (!platform::writeToStderrWithoutWaiting(
          diagnosticLine(processId(), "stderr was full: dropped " + std::to_string(state.dropped) + " log lines")))
    return false;
  state.dropped = 0;
  return true;
}

// A write that finds no room is dropped, with the lines it held; the next one
// that gets through is preceded by a line that says how many were.
void writeLines(StderrState& state, std::string_view lines, unsigned long count) {
  if ((state.dropped > 0 && !sayHowManyWereDropped(state)) || !platform::writeToStderrWithoutWaiting(lines))
    state.dropped += count;
}

void writeHeldLines(StderrState& state) {
  if (state.heldLines == 0) return;
  writeLines(state, state.heldLasting.empty() ? state.held : state.heldLasting, state.heldLines);
  state.heldLasting = {};
  state.held.clear();
  state.heldLines = 0;
}

// `lasting`: the line's storage stays as it is until this thread writes
// another line.
void writeToStderr(std::string_view line, bool lasting) {
  StderrState& state = stderrState();
  const std::lock_guard<StderrLock> turn(state.lock);
  if (holdsItsLines) {
    if (state.heldLines == 0 && lasting) {
      state.heldLasting = line;
      state.heldLines = 1;
      return;
    }
    if (!state.heldLasting.empty()) {
      state.held.assign(state.heldLasting);
      state.heldLasting = {};
    }
    // Held lines go out in one write, which a pipe takes whole or not at all.
    if (state.held.size() + line.size() > platform::kWholeLineWriteBytes) writeHeldLines(state);
    state.held.append(line);
    ++state.heldLines;
    return;
  }
  // Another thread's line (the watchdog's last words) comes after what is held.
  writeHeldLines(state);
  writeLines(state, line, 1);
}

}  // namespace

std::string escapeControlCharacters(std::string_view message) {
  // Nearly every message has nothing to escape: it is copied as it is.
  const bool plain = std::none_of(message.begin(), message.end(), [](char byte) {
    const unsigned char c = static_cast<unsigned char>(byte);
    return c < 0x20 || c == 0x7F || c == 0xC2;
  });
  if (plain) return std::string(message);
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
  // Most lines repeat word for word ("tools/list requested" at every poll,
  // "tools/call: append_to_inbox" between the lines of each save): each
  // thread keeps its last few short ones, escaped and made into their lines.
  struct Made {
    std::string message, escaped, line;
  };
  constexpr size_t kKeptMessageBytes = 256;
  thread_local std::array<Made, 4> kept;
  thread_local size_t nextToReplace = 0;
  const auto found = std::find_if(kept.begin(), kept.end(), [&](const Made& made) { return made.message == message; });
  if (found != kept.end() && !message.empty()) {
    platform::sendToSystemLog(found->escaped);
    // The line made before stays until this thread's next line replaces it.
    writeToStderr(found->line, /*lasting=*/true);
    return;
  }
  Made made{std::string(message), escapeControlCharacters(message), {}};
  made.line = diagnosticLine(processId(), made.escaped);
  platform::sendToSystemLog(made.escaped);
  writeToStderr(made.line, /*lasting=*/false);
  if (message.size() <= kKeptMessageBytes) {
    kept[nextToReplace] = std::move(made);
    nextToReplace = (nextToReplace + 1) % kept.size();
  }
}

HeldLogLines::HeldLogLines() { holdsItsLines = true; }

HeldLogLines::~HeldLogLines() {
  StderrState& state = stderrState();
  const std::lock_guard<StderrLock> turn(state.lock);
  writeHeldLines(state);
  holdsItsLines = false;
}

}  // namespace app
