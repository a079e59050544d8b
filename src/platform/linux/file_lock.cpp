#include "platform/posix/file_lock_wait.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/eintr.h"

namespace platform {

namespace {

void wakeTheWait(int) {}

}  // namespace

// A bounded wait is a blocking flock that a timer interrupts, as flock(1)
// does for its --timeout: the waiter stays in the kernel's queue for the
// lock (fair, and seen in /proc/locks), and wakes the moment the lock is
// free. The timer signals this thread alone (SIGEV_THREAD_ID): the server has
// another thread, which must not take it. It fires at the deadline and then
// every 50 ms, so a signal that lands between two flock calls cannot leave
// the wait without an end.
int waitForLock(int fd, int operation, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + bound;

  // No SA_RESTART: the handler makes the waiting flock return EINTR.
  struct sigaction wake {}, previous{};
  wake.sa_handler = wakeTheWait;
  sigemptyset(&wake.sa_mask);
  if (::sigaction(SIGALRM, &wake, &previous) != 0) return errno;
  sigset_t alarm, blocked;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarm, &blocked);

  int result = 0;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = static_cast<pid_t>(::gettid());
  timer_t timer{};
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    result = errno;
  } else {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(bound).count();
    itimerspec when{};
    when.it_value = {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
    when.it_interval = {0, 50'000'000};
    if (::timer_settime(timer, 0, &when, nullptr) != 0) {
      result = errno;
    } else {
      for (;;) {
        if (::flock(fd, operation) == 0) break;
        if (errno != EINTR) {
          result = errno;
          break;
        }
        // Interrupted: by the timer once the deadline has passed, else by
        // some other signal, and the wait goes on.
        if (Clock::now() >= deadline) {
          result = EWOULDBLOCK;
          break;
        }
      }
    }
    ::timer_delete(timer);
  }
  ::pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  return result;
}

Result<File, SystemError> openDirectoryLock(const std::string& directory, std::string_view) {
  // flock(2) locks a directory as well as a file: nothing is made for it.
  File lockable = adoptDescriptor(openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lockable) return Error{errno};
  return lockable;
}

}  // namespace platform
