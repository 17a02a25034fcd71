// A child process on a fresh pseudo-terminal, for the tests that run a host
// in process: the child gets the pty as the controlling terminal of a
// session of its own, as a shell's command would.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <string>

// A pty of `columns` x `rows`: its master open, and its slave's name;
// false when there is none.
inline bool OpenPty(int columns, int rows, int& master, std::string& slave_name) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  slave_name = ptsname(master);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  return ioctl(master, TIOCSWINSZ, &ws) == 0;
}

// Forks. The child (0 returned) has the slave on standard input and output
// and the master closed; the parent gets the child's pid (-1 when the fork
// failed).
inline pid_t ForkOnPty(int master, const std::string& slave_name) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  int tty = open(slave_name.c_str(), O_RDWR);  // the first one opened: the controlling terminal
  if (tty < 0 || dup2(tty, STDIN_FILENO) < 0 || dup2(tty, STDOUT_FILENO) < 0) _exit(90);
  if (tty > STDOUT_FILENO) close(tty);
  close(master);
  return 0;
}
