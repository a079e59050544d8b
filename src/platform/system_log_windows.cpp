#include "platform/system_log.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fd_io.h"
#include "platform/standard_descriptors.h"
#include "platform/windows_support.h"

namespace platform {

namespace {

// A pipe on Windows has no non-blocking write that its other users would
// not see too, so a pipe's lines go through a queue that one thread of
// their own writes out: a full queue (a host that never reads) drops the
// line at once instead of holding the server up.
class PipeWriter {
 public:
  bool enqueue(std::string_view line) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.size() >= kMaxQueuedLines) return false;
      queue_.emplace_back(line);
    }
    ready_.notify_one();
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
      writeAll(kStandardError, line);
    }
  }

 private:
  static constexpr size_t kMaxQueuedLines = 256;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
};

// Whether standard error is a pipe, worked out once; its writer then starts.
PipeWriter* pipeWriter() {
  static PipeWriter* const writer = [] () -> PipeWriter* {
    if (::GetFileType(handleOf(kStandardError)) != FILE_TYPE_PIPE) return nullptr;
    // Never destroyed: its thread runs until the process ends.
    auto* made = new PipeWriter;
    std::thread([made] { made->run(); }).detach();
    return made;
  }();
  return writer;
}

}  // namespace

ProcessId currentProcessId() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

// The same bound as Linux's PIPE_BUF, so that a line is cut the same way.
const std::size_t kWholeLineWriteBytes = 4096;

// Windows has no syslog: stderr is the log (the event log is for services).
void sendToSystemLog(std::string_view) {}

bool writeToStderrWithoutWaiting(std::string_view line) {
  if (PipeWriter* writer = pipeWriter()) return writer->enqueue(line);
  return writeAll(kStandardError, line);  // a file or a console: written whole
}

}  // namespace platform
