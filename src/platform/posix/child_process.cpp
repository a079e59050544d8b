/*
 * Spawns one program, blocks until it ends and reports spawn, wait and exit outcomes through a
 * single ChildResult.
 */
#include "platform/posix/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/posix/eintr.h"

extern char** environ;

namespace platform {

ChildResult runAndWait(const std::vector<std::string>& command, bool quiet) {
  ChildResult result;
  if (command.empty()) {
    result.error = EINVAL;
    return result;
  }
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Never waits on our terminal for input; prints only when asked to.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Actions run in the order they were added, so descriptor 1 is already /dev/null when 2
    // becomes its copy.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so errno is not read here.
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    result.error = error;
    return result;
  }
  result.started = true;
  int status = 0;
  if (retryOnInterrupt([&] { return ::waitpid(pid, &status, 0); }) < 0) {
    // The child did start, so `started` stays true beside this error, and exitStatus remains -1.
    result.error = errno;
    return result;
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace platform
