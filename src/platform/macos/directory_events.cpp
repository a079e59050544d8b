#include "platform/directory_events.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/event.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"
#include "platform/shared_container.h"

namespace platform {

namespace {

// The directory's own writes are its entries made, removed or renamed; the
// other notes say it went away.
constexpr unsigned kDirectoryNotes = NOTE_WRITE | NOTE_DELETE | NOTE_RENAME | NOTE_REVOKE;
constexpr unsigned kDirectoryGone = NOTE_DELETE | NOTE_RENAME | NOTE_REVOKE;
// Whatever changes the file's bytes or its size, or takes it away.
constexpr unsigned kFileNotes = NOTE_WRITE | NOTE_EXTEND | NOTE_ATTRIB | NOTE_DELETE | NOTE_RENAME | NOTE_REVOKE;

// Registers `fd` with the queue. EV_CLEAR: each change is reported once.
int watchVnode(int queue, int fd, unsigned notes) {
  struct kevent change {};
  EV_SET(&change, fd, EVFILT_VNODE, EV_ADD | EV_CLEAR, notes, 0, nullptr);
  return ::kevent(queue, &change, 1, nullptr, 0, nullptr);
}

}  // namespace

// How often a directory that went away is looked for again.
constexpr long kReturnPollSeconds = 1;

struct DirectoryEvents::State {
  std::string directoryPath;
  std::string filePath;
  File queue;
  File directory;  // none while it is gone
  File file;  // the file at the path when it was last looked for; none when there was none

  // Watches the file that stands at the path now instead of the one before
  // (closing a descriptor takes its registration away). A missing file is
  // seen through the directory: its making is a write of the directory.
  // Returns whether the file at the path is another than the one watched:
  // a directory's write tells no entry's name (the notes app's container
  // sees many, a database's temporary files), and only this one matters.
  bool watchFileAtPath() {
    struct stat atPath {}, watched {};
    const bool present = ::lstat(filePath.c_str(), &atPath) == 0;
    const bool watching = file && ::fstat(descriptorOf(file), &watched) == 0;
    if (present == watching && (!present || (atPath.st_dev == watched.st_dev && atPath.st_ino == watched.st_ino)))
      return false;
    // O_EVTONLY: held for events only, so it never keeps a volume from being
    // unmounted; never through a symbolic link, never blocking on a FIFO.
    file = adoptDescriptor(openRetrying(filePath, O_EVTONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file && watchVnode(descriptorOf(queue), descriptorOf(file), kFileNotes) != 0) file.close();
    return true;
  }

  // Watches the directory at the path now; else the call that failed
  // ("open" when there is none to watch), with errno set.
  const char* watchDirectory() {
    directory = adoptDescriptor(openRetrying(directoryPath, O_EVTONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) return "open";
    if (watchVnode(descriptorOf(queue), descriptorOf(directory), kDirectoryNotes) != 0) {
      directory.close();  // keeps errno
      return "kevent";
    }
    watchFileAtPath();
    return nullptr;
  }
};

void DirectoryEvents::DeleteState::operator()(State* state) const { delete state; }

Result<DirectoryEvents, DirectoryEventsFailure> DirectoryEvents::open(const std::string& directory,
                                                                      const std::string& fileName) {
  OwnedState state(new State);
  state->filePath = joinPath(directory, fileName);
  state->queue = adoptDescriptor(::kqueue());
  if (!state->queue) return DirectoryEventsFailure{"kqueue", SystemError(errno)};
  ::fcntl(descriptorOf(state->queue), F_SETFD, FD_CLOEXEC);

  // EVFILT_SIGNAL records a signal sent to the process even when it is
  // ignored: ignored from here on, a stop request waits in the queue instead
  // of ending the program between two of its steps.
  struct kevent stops[3];
  int count = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    EV_SET(&stops[count++], signal, EVFILT_SIGNAL, EV_ADD, 0, 0, nullptr);
  if (::kevent(descriptorOf(state->queue), stops, count, nullptr, 0, nullptr) != 0)
    return DirectoryEventsFailure{"kevent", SystemError(errno)};
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_IGN);

  state->directoryPath = directory;
  if (const char* failed = state->watchDirectory()) return DirectoryEventsFailure{failed, SystemError(errno), true};
  return DirectoryEvents(std::move(state));
}

Result<DirectoryEvents::Event, DirectoryEventsFailure> DirectoryEvents::next() {
  for (;;) {
    // While the directory is gone, the queue holds only the stop requests:
    // each second without one, the path is looked at again.
    const bool gone = !state_->directory;
    const struct timespec returnPoll {kReturnPollSeconds, 0};
    struct kevent events[8];
    const int got = retryOnInterrupt(
        [&] { return ::kevent(descriptorOf(state_->queue), nullptr, 0, events, 8, gone ? &returnPoll : nullptr); });
    if (got < 0) return DirectoryEventsFailure{"kevent", SystemError(errno)};
    if (gone && got == 0) {
      if (!state_->watchDirectory()) return Event::kChanged;
      continue;
    }
    bool changed = false;
    for (int i = 0; i < got; ++i) {
      const struct kevent& event = events[i];
      if (event.filter == EVFILT_SIGNAL) return Event::kStopped;
      if (event.filter != EVFILT_VNODE) continue;
      if (static_cast<int>(event.ident) == descriptorOf(state_->directory)) {
        if (event.fflags & kDirectoryGone) {
          // Closing the descriptors takes their registrations away.
          state_->directory.close();
          state_->file.close();
          return Event::kGone;
        }
        // An entry was made, removed or renamed: a change when it was the file.
        if (!state_->watchFileAtPath()) continue;
      } else if (event.fflags & (NOTE_DELETE | NOTE_RENAME | NOTE_REVOKE)) {
        state_->watchFileAtPath();
      }
      changed = true;
    }
    if (changed) return Event::kChanged;
  }
}

}  // namespace platform
