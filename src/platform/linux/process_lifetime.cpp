#include "platform/process_lifetime.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/posix/eintr.h"
#include "platform/posix/process_endings.h"

namespace platform {

namespace {

[[noreturn]] void signalled(int signalFd, const Log& log) {
  signalfd_siginfo info{};
  platform::retryOnInterrupt([&] { return ::read(signalFd, &info, sizeof info); });
  stopRequested(static_cast<int>(info.ssi_signo), log);
}

// Waits for the parent's exit (a pidfd turns readable when the process it
// names has exited) and for a termination signal, whichever comes first.
// Without a pidfd the parent's exit shows as our re-parenting, looked for
// every 200 ms.
[[noreturn]] void watch(int pidfd, int signalFd, pid_t ppid, const Log& log) {
  pollfd watched[2] = {{signalFd, POLLIN, 0}, {pidfd, POLLIN, 0}};  // poll skips a -1
  const int timeoutMs = pidfd >= 0 ? -1 : 200;
  for (;;) {
    if (::poll(watched, 2, timeoutMs) < 0) continue;  // EINTR, or a passing lack of memory
    if (watched[0].revents & POLLIN) signalled(signalFd, log);
    if (pidfd >= 0 ? watched[1].revents != 0 : ::getppid() != ppid) parentExited(ppid, log);
  }
}

}  // namespace

int takeTerminationRequests() {
  const sigset_t signals = terminationSignals();
  // Blocked, they are never delivered the default way, which would end the
  // process in the middle of a row; the watchdog reads them instead. Threads
  // inherit the mask, so this comes before any thread starts.
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
  if (signalFd < 0) ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  return signalFd;
}

void startParentWatchdog(int signalFd, const Log& log) {
  const pid_t ppid = ::getppid();
  // 1 is init, which adopted us; 0 is a parent outside our PID namespace.
  if (ppid <= 1) parentGoneAtStartup(ppid, log);

  // Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without
  // C linkage. A pidfd is always close-on-exec.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, ppid, 0));
  if (pidfd < 0 && errno == ESRCH) parentGoneAtStartup(ppid, log);
  // The parent may have died between getppid and pidfd_open, and its pid may
  // even have been reused: if we were re-parented, the pidfd watches nothing
  // of ours.
  if (::getppid() != ppid) parentGoneAtStartup(ppid, log);

  // A pidfd of -1 (ENOSYS on old kernels, EPERM under some sandboxes) makes
  // the watch look for re-parenting instead.
  std::thread(watch, pidfd, signalFd, ppid, log).detach();
  log("watching parent pid " + std::to_string(ppid));
}

}  // namespace platform
