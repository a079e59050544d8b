#include "platform/directory_events.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directories.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"

namespace platform {

namespace {

// How often a directory that went away is looked for again.
constexpr int kReturnPollMilliseconds = 1000;

}  // namespace

struct DirectoryEvents::State {
  std::string directory;
  std::string fileName;
  File signals;
  File inotify;
  std::string directoryName;  // its last component, as its parent names it
  int watch = -1;             // the directory's watch
  int parentWatch = -1;       // its parent's, when the parent can be watched
  bool gone = false;          // the directory went away: the next wait is for its return

  // Watches the directory at the path now; false, with errno set, when
  // there is none to watch. Its parent is watched for the directory's
  // removal and renaming: removed while a process holds a file in it open
  // (the follower's own lock file), the directory itself tells of that
  // (IN_DELETE_SELF) only once the file is closed.
  bool watchDirectory() {
    constexpr uint32_t kMask = IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    watch = ::inotify_add_watch(descriptorOf(inotify), directory.c_str(), kMask);
    if (watch < 0) return false;
    parentWatch = ::inotify_add_watch(descriptorOf(inotify), parentDirectory(directory).c_str(),
                                      IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
    return true;
  }

  // Whether `event` says that the directory watched went away.
  bool tellsOfGoing(const inotify_event& event) const {
    if (event.wd == watch) return event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED);
    return event.wd == parentWatch && (event.mask & IN_ISDIR) && event.len > 0 && directoryName == event.name;
  }

  // Lets the watch go (the system may have done so already) and waits for a
  // directory at the path, looking every second.
  Result<Event, DirectoryEventsFailure> awaitReturn() {
    for (const int stale : {watch, parentWatch})
      if (stale >= 0) ::inotify_rm_watch(descriptorOf(inotify), stale);
    for (;;) {
      pollfd stop{descriptorOf(signals), POLLIN, 0};
      const int ready = retryOnInterrupt([&] { return ::poll(&stop, 1, kReturnPollMilliseconds); });
      if (ready < 0) return DirectoryEventsFailure{"poll", SystemError(errno)};
      if (ready > 0) return Event::kStopped;
      if (watchDirectory()) {
        gone = false;
        return Event::kChanged;
      }
      if (errno != ENOENT && errno != ENOTDIR)
        return DirectoryEventsFailure{"inotify_add_watch", SystemError(errno), true};
    }
  }
};

void DirectoryEvents::DeleteState::operator()(State* state) const { delete state; }

Result<DirectoryEvents, DirectoryEventsFailure> DirectoryEvents::open(const std::string& directory,
                                                                      const std::string& fileName) {
  OwnedState state(new State);
  state->directory = directory;
  while (state->directory.size() > 1 && state->directory.back() == '/') state->directory.pop_back();
  state->directoryName = state->directory.substr(state->directory.rfind('/') + 1);
  state->fileName = fileName;
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  // Blocked first, so a signal sent from here on waits in the signalfd.
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  state->signals = adoptDescriptor(::signalfd(-1, &stops, SFD_CLOEXEC));
  if (!state->signals) return DirectoryEventsFailure{"signalfd", SystemError(errno)};

  // Non-blocking: each wake-up reads every queued event and stops at EAGAIN.
  state->inotify = adoptDescriptor(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!state->inotify) return DirectoryEventsFailure{"inotify_init1", SystemError(errno)};
  if (!state->watchDirectory()) return DirectoryEventsFailure{"inotify_add_watch", SystemError(errno), true};
  return DirectoryEvents(std::move(state));
}

Result<DirectoryEvents::Event, DirectoryEventsFailure> DirectoryEvents::next() {
  State& state = *state_;
  if (state.gone) return state.awaitReturn();
  for (;;) {
    pollfd ready[2] = {{descriptorOf(state.inotify), POLLIN, 0}, {descriptorOf(state.signals), POLLIN, 0}};
    if (retryOnInterrupt([&] { return ::poll(ready, 2, -1); }) < 0)
      return DirectoryEventsFailure{"poll", SystemError(errno)};
    if (ready[1].revents != 0) return Event::kStopped;
    if (ready[0].revents == 0) continue;

    bool relevant = false, directoryWent = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(descriptorOf(state.inotify), buffer, sizeof buffer);
      if (got <= 0) break;  // EAGAIN: all read
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // The queue overflowed: events were lost, so look in any case.
        if (event->mask & IN_Q_OVERFLOW) relevant = true;
        if (state.tellsOfGoing(*event)) directoryWent = true;
        if (event->wd == state.watch && event->len > 0 && state.fileName == event->name) relevant = true;
      }
    }
    if (directoryWent) {
      // The next call waits for the directory to come back.
      state.gone = true;
      return Event::kGone;
    }
    if (relevant) return Event::kChanged;
  }
}

}  // namespace platform
