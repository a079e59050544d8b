#include "platform/process_lifetime.h"

#include <fcntl.h>
#include <sys/event.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/posix/process_endings.h"

namespace platform {

namespace {

// A termination request caught once the kqueue is given up, for the watch
// to act on: a handler may do no more than note it.
volatile sig_atomic_t caughtRequest = 0;
void noteRequest(int signal) { caughtRequest = signal; }

// Stops reading the kqueue, which fails: the parent is looked for by
// polling, and the termination requests, which the queue no longer reads,
// are caught and noted for the poll. SA_RESTART: a request never interrupts
// a write of another thread.
void giveUpTheQueue(int error, const Log& log) {
  struct sigaction noted {};
  noted.sa_handler = noteRequest;
  noted.sa_flags = SA_RESTART;
  sigemptyset(&noted.sa_mask);
  const sigset_t signals = terminationSignals();
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&signals, signal)) ::sigaction(signal, &noted, nullptr);
  log(std::string("kevent: ") + (error != 0 ? std::strerror(error) : "returned no event") +
      "; watching the parent and the stop requests every 200 ms instead");
}

// Waits on the kqueue for a termination signal and for the parent's exit,
// whichever comes first. When the parent could not be registered (no kqueue,
// or a sandbox that refuses it), or the queue fails, its exit shows as our
// re-parenting, looked for every 200 ms.
[[noreturn]] void watch(int queue, bool parentRegistered, pid_t ppid, const Log& log) {
  const timespec recheck = {0, 200'000'000};
  for (;;) {
    struct kevent event {};
    int got = 0;
    if (queue >= 0) {
      got = ::kevent(queue, nullptr, 0, &event, 1, parentRegistered ? nullptr : &recheck);
      // An error other than an interruption, or no event where no timeout
      // was given, would come again at once: the loop would spin.
      if ((got < 0 && errno != EINTR) || (got == 0 && parentRegistered)) {
        giveUpTheQueue(got < 0 ? errno : 0, log);
        queue = -1;
        parentRegistered = false;
        continue;
      }
    } else {
      ::nanosleep(&recheck, nullptr);
      if (caughtRequest != 0) stopRequested(caughtRequest, log);
    }
    if (got > 0 && event.filter == EVFILT_SIGNAL) stopRequested(static_cast<int>(event.ident), log);
    if (got > 0 && event.filter == EVFILT_PROC) parentExited(ppid, log);
    if (!parentRegistered && ::getppid() != ppid) parentExited(ppid, log);
  }
}

}  // namespace

int takeTerminationRequests() {
  const int queue = ::kqueue();
  if (queue < 0) return -1;
  // A kqueue is never inherited by a child; close-on-exec says so for exec.
  ::fcntl(queue, F_SETFD, FD_CLOEXEC);
  const sigset_t signals = terminationSignals();
  struct kevent changes[NSIG];
  int count = 0;
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&signals, signal)) EV_SET(&changes[count++], signal, EVFILT_SIGNAL, EV_ADD, 0, 0, nullptr);
  if (::kevent(queue, changes, count, nullptr, 0, nullptr) != 0) {
    ::close(queue);
    return -1;
  }
  // EVFILT_SIGNAL records every signal sent to the process, even an ignored
  // one: ignored, the requests never end the process the default way in the
  // middle of a row, in any thread, and the watchdog still reads each one.
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&signals, signal)) ::signal(signal, SIG_IGN);
  return queue;
}

void startParentWatchdog(int requests, const Log& log) {
  const pid_t ppid = ::getppid();
  // 1 is launchd, which adopted us.
  if (ppid <= 1) parentGoneAtStartup(ppid, log);

  // The parent's exit arrives on the same kqueue as the requests (a queue of
  // its own when there is none for them), as a dispatch process-exit source
  // would deliver it.
  const int queue = requests >= 0 ? requests : ::kqueue();
  struct kevent parent {};
  EV_SET(&parent, ppid, EVFILT_PROC, EV_ADD, NOTE_EXIT, 0, nullptr);
  const bool parentRegistered = queue >= 0 && ::kevent(queue, &parent, 1, nullptr, 0, nullptr) == 0;
  if (!parentRegistered && queue >= 0 && errno == ESRCH) parentGoneAtStartup(ppid, log);
  // The parent may have died between getppid and the registration, and its
  // pid may even have been reused: if we were re-parented, the queue watches
  // nothing of ours.
  if (::getppid() != ppid) parentGoneAtStartup(ppid, log);

  std::thread(watch, queue, parentRegistered, ppid, log).detach();
  log("watching parent pid " + std::to_string(ppid));
}

}  // namespace platform
