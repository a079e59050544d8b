#include "cli/inbox_events.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/eintr.h"
#include "store/inbox_store.h"

namespace cli {

Outcome<InboxEvents> InboxEvents::open(const SharedDirectory& directory) {
  InboxEvents events(directory);
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  // Blocked first, so a signal sent from here on waits in the signalfd.
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  events.signals_.reset(::signalfd(-1, &stops, SFD_CLOEXEC));
  if (!events.signals_) return systemFailure("signalfd", "", errno);

  // Non-blocking: each wake-up reads every queued event and stops at EAGAIN.
  events.inotify_.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!events.inotify_) return systemFailure("inotify_init1", "", errno);
  constexpr uint32_t kMask = IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(events.inotify_.get(), directory.path.c_str(), kMask) < 0)
    return systemFailure(directory.path, "inotify_add_watch", errno);
  return events;
}

Outcome<InboxEvents::Event> InboxEvents::next() {
  for (;;) {
    pollfd ready[2] = {{inotify_.get(), POLLIN, 0}, {signals_.get(), POLLIN, 0}};
    if (platform::retryOnInterrupt([&] { return ::poll(ready, 2, -1); }) < 0)
      return systemFailure("poll", "", errno);
    if (ready[1].revents != 0) return Event::kStopped;
    if (ready[0].revents == 0) continue;

    bool relevant = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
      if (got <= 0) break;  // EAGAIN: all read
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
          return Failure{directory_.path + ": the shared directory was removed or moved"};
        // The queue overflowed: events were lost, so look in any case.
        if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && store::kInboxFileName == event->name))
          relevant = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (relevant) return Event::kChanged;
  }
}

}  // namespace cli
