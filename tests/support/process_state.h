// The scheduler's view of a process or of one of our threads, for tests that
// must act once it sleeps or has stopped.
#pragma once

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

// Looks every 2 ms until `id` is in `state`; false after ten seconds.
inline bool WaitForState(pid_t id, char state) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ProcessState(id) != state) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
