#include "app/parent_watchdog.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "app/diagnostic_log.h"
#include "platform/exit_guard.h"

namespace app {

namespace {

[[noreturn]] void parentGoneAtStartup(pid_t ppid) {
  log("parent already gone at startup (ppid=" + std::to_string(ppid) + "); exiting");
  platform::exitProcess(0);
}

[[noreturn]] void parentExited(pid_t ppid) {
  log("parent pid " + std::to_string(ppid) + " exited; shutting down");
  platform::exitProcess(0);
}

void waitForExitOf(int pidfd, pid_t ppid) {
  // A pidfd turns readable when the process it names has exited.
  pollfd watched = {pidfd, POLLIN, 0};
  while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
  }
  parentExited(ppid);
}

void pollForExitOf(pid_t ppid) {
  // Without pidfds, the parent's exit shows as our re-parenting.
  while (::getppid() == ppid) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  parentExited(ppid);
}

}  // namespace

void startParentWatchdog() {
  const pid_t ppid = ::getppid();
  // 1 is init, which adopted us; 0 is a parent outside our PID namespace.
  if (ppid <= 1) parentGoneAtStartup(ppid);

  // Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without
  // C linkage. A pidfd is always close-on-exec.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, ppid, 0));
  if (pidfd < 0 && errno == ESRCH) parentGoneAtStartup(ppid);
  // The parent may have died between getppid and pidfd_open, and its pid may
  // even have been reused: if we were re-parented, the pidfd watches nothing
  // of ours.
  if (::getppid() != ppid) parentGoneAtStartup(ppid);

  if (pidfd >= 0)
    std::thread(waitForExitOf, pidfd, ppid).detach();
  else  // ENOSYS on old kernels, EPERM under some sandboxes
    std::thread(pollForExitOf, ppid).detach();
  log("watching parent pid " + std::to_string(ppid));
}

}  // namespace app
