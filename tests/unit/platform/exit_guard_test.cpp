/*
 * Forks a child in which one thread asks to exit while another is halfway through a guarded write.
 * The parent then reads the file and the exit status, so a process that ended too early would show
 * as a missing second half.
 */
#include "platform/exit_guard.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/thread_state.h"

namespace platform {
namespace {

using testing_support::threadState;

TEST(ExitGuard, ExitWaitsForTheGuardedSectionToFinish) {
  testing_support::TempDir dir;
  const std::string file = dir / "row";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      ExitGuard guard;
      std::atomic<pid_t> exiter{0};
      std::thread([&exiter] {
        exiter = static_cast<pid_t>(::syscall(SYS_gettid));
        exitProcess(0);
      }).detach();
      std::ofstream(file) << "first half,";
      // Go on only once the exiting thread sleeps on the guard.
      while (exiter == 0 || threadState(exiter) != 'S') std::this_thread::yield();
      std::ofstream(file, std::ios::app) << "second half";
    }
    // Looped because pause returns after a handled signal, and leaving this branch would make the
    // child run the parent's checks.
    for (;;) ::pause();  // the exiting thread ends the process from here
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testing_support::readFile(file), "first half,second half");
}

}  // namespace
}  // namespace platform
