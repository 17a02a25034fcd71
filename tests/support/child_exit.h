// Waiting for a child process to end, with a limit, without polling: a
// pidfd reads ready as the child ends.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// True, with its wait status, once `pid` (a child) has ended and been
// reaped; false when it still runs after `limit_ms` (it is left running).
inline bool ChildEnded(pid_t pid, int limit_ms, int& status) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return waitpid(pid, &status, 0) == pid;
  pollfd p{fd, POLLIN, 0};
  bool ended = poll(&p, 1, limit_ms) > 0;
  close(fd);
  return ended && waitpid(pid, &status, 0) == pid;
}
