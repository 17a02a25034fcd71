// The scheduler's view of a process or of one of our threads, for tests that
// must act once it sleeps or has stopped.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// The state letter of /proc/ID/stat (R running, S sleeping, T stopped, ...);
// `id` may be a thread's; '?' when it is gone.
inline char ProcessState(pid_t id) {
  std::ifstream in("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  std::getline(in, line);
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Looks every 2 ms until `seen()` holds; false after ten seconds. The
// scheduler tells no one of a change of state, so this is polled.
template <typename Seen>
bool WaitUntilSeen(Seen seen) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!seen()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Until `id` is in `state`.
inline bool WaitForState(pid_t id, char state) {
  return WaitUntilSeen([&] { return ProcessState(id) == state; });
}

// True when `id` is blocked in a system call that waits for time or input
// (poll, select, a sleep): where a host spends a pause. Read from
// /proc/ID/syscall, whose first field is the call's number.
inline bool InASleepingWait(pid_t id) {
  if (ProcessState(id) != 'S') return false;
  std::ifstream in("/proc/" + std::to_string(id) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
  for (long waiting : {
           long{SYS_ppoll},
           long{SYS_pselect6},
           long{SYS_clock_nanosleep},
           long{SYS_nanosleep},
           long{SYS_epoll_pwait},
#ifdef SYS_poll
           long{SYS_poll},
           long{SYS_select},
           long{SYS_epoll_wait},
#endif
       })
    if (number == waiting) return true;
  return false;
}

// Until `id` sleeps in such a wait.
inline bool WaitForASleepingWait(pid_t id) {
  return WaitUntilSeen([&] { return InASleepingWait(id); });
}
