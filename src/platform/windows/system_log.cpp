#include "platform/system_log.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fd_io.h"
#include "platform/standard_descriptors.h"
#include "platform/windows/support.h"

namespace platform {

namespace {

// A pipe on Windows has no non-blocking write that its other users would
// not see too, so a pipe's lines are written by a thread of their own. The
// caller waits a moment for its line to go out (so that the lines before an
// exit are not lost in the queue); a pipe that stalls (a host that stopped
// reading) costs that moment once, then lines are queued without waiting,
// and dropped at once when the queue is full, until the pipe moves again.
class PipeWriter {
 public:
  bool write(std::string_view line) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.size() >= kMaxQueuedLines) return false;
    queue_.emplace_back(line);
    const std::uint64_t mine = ++queued_;
    ready_.notify_one();
    if (!stalled_ && !written_.wait_for(lock, kPatience, [&] { return writtenCount_ >= mine; })) stalled_ = true;
    return true;
  }

  [[noreturn]] void run() {
    for (;;) {
      std::string line;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        line = std::move(queue_.front());
        queue_.pop_front();
      }
      writeAll(standardError(), line);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++writtenCount_;
        stalled_ = false;
      }
      written_.notify_all();
    }
  }

 private:
  static constexpr size_t kMaxQueuedLines = 256;
  static constexpr std::chrono::milliseconds kPatience{20};
  std::mutex mutex_;
  std::condition_variable ready_, written_;
  std::deque<std::string> queue_;
  std::uint64_t queued_ = 0, writtenCount_ = 0;
  bool stalled_ = false;
};

// Whether standard error is a pipe, worked out once; its writer then starts.
PipeWriter* pipeWriter() {
  static PipeWriter* const writer = [] () -> PipeWriter* {
    if (::GetFileType(handleOf(standardError())) != FILE_TYPE_PIPE) return nullptr;
    // Never destroyed: its thread runs until the process ends.
    auto* made = new PipeWriter;
    std::thread([made] { made->run(); }).detach();
    return made;
  }();
  return writer;
}

}  // namespace

const std::string_view kDiagnosticsGoTo = "stderr";

ProcessId currentProcessId() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

// The same bound as Linux's PIPE_BUF, so that a line is cut the same way.
const std::size_t kWholeLineWriteBytes = 4096;

// Windows has no syslog: stderr is the log (the event log is for services).
void sendToSystemLog(std::string_view) {}

bool writeToStderrWithoutWaiting(std::string_view line) {
  if (PipeWriter* writer = pipeWriter()) return writer->write(line);
  return writeAll(standardError(), line);  // a file or a console: written whole
}

}  // namespace platform
