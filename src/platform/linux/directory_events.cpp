#include "platform/directory_events.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/eintr.h"
#include "platform/unique_fd.h"

namespace platform {

struct DirectoryEvents::State {
  std::string fileName;
  UniqueFd signals;
  UniqueFd inotify;
};

void DirectoryEvents::DeleteState::operator()(State* state) const { delete state; }

Result<DirectoryEvents, DirectoryEventsFailure> DirectoryEvents::open(const std::string& directory,
                                                                      const std::string& fileName) {
  OwnedState state(new State);
  state->fileName = fileName;
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  // Blocked first, so a signal sent from here on waits in the signalfd.
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  state->signals.reset(::signalfd(-1, &stops, SFD_CLOEXEC));
  if (!state->signals) return DirectoryEventsFailure{"signalfd", errno};

  // Non-blocking: each wake-up reads every queued event and stops at EAGAIN.
  state->inotify.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!state->inotify) return DirectoryEventsFailure{"inotify_init1", errno};
  constexpr uint32_t kMask = IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(state->inotify.get(), directory.c_str(), kMask) < 0)
    return DirectoryEventsFailure{"inotify_add_watch", errno, true};
  return DirectoryEvents(std::move(state));
}

Result<DirectoryEvents::Event, DirectoryEventsFailure> DirectoryEvents::next() {
  for (;;) {
    pollfd ready[2] = {{state_->inotify.get(), POLLIN, 0}, {state_->signals.get(), POLLIN, 0}};
    if (retryOnInterrupt([&] { return ::poll(ready, 2, -1); }) < 0) return DirectoryEventsFailure{"poll", errno};
    if (ready[1].revents != 0) return Event::kStopped;
    if (ready[0].revents == 0) continue;

    bool relevant = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(state_->inotify.get(), buffer, sizeof buffer);
      if (got <= 0) break;  // EAGAIN: all read
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) return DirectoryEventsFailure{};
        // The queue overflowed: events were lost, so look in any case.
        if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && state_->fileName == event->name)) relevant = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (relevant) return Event::kChanged;
  }
}

}  // namespace platform
