/* Save floor: a process that answers every line with one fixed line after
   appending one fixed row durably, with the fewest system calls a locked,
   flushed append can take: open, flock, write, fsync, close. A save's system
   calls and instructions are compared to it. The file is XDG_DATA_HOME's
   mirrow/inbox-pending.jsonl, as the server's. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>
int main(void) {
  static char path[4096];
  snprintf(path, sizeof path, "%s/mirrow/inbox-pending.jsonl", getenv("XDG_DATA_HOME"));
  static const char row[] = "{\"content\":\"floor\",\"status\":\"ok\"}\n";
  static const char reply[] = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n";
  char *line = NULL; size_t cap = 0;
  while (getline(&line, &cap, stdin) > 0) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fd, row, sizeof row - 1) != sizeof row - 1 || fsync(fd) != 0)
      return 1;
    close(fd);
    fwrite(reply, 1, sizeof reply - 1, stdout);
    fflush(stdout);
  }
  return 0;
}
