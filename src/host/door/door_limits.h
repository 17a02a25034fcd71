// The limits of a door: the minutes the board gave the caller, and how long
// the caller may sit without pressing a key. Either ends the run like a
// hang-up (exit 255, no request file), with one line for the caller.
//
// The limits sit between the machine and its host as a host of their own,
// so the terminal and the headless host (on its virtual clock) share them.
// A key is whatever enters the BIOS keyboard ring: a terminal's replies and
// telnet commands never get there, so they do not count as the caller being
// there. The idle time counts from the first time the program asks for a key,
// so the start-up's own pauses never use it up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

struct LimitedHost : HostPort {
  HostPort* inner = nullptr;
  uint64_t time_up_ns = UINT64_MAX;  // machine time when the caller's time is up
  uint32_t idle_seconds = 0;         // 0: no idle limit
  uint64_t last_key_ns = 0;          // or when a key was first asked for
  bool asked = false;                // the program has asked for a key
  uint16_t seen_tail = 0;            // the ring's tail when we last looked
  std::string farewell;              // the line for the caller once a limit ended the run

  void Flush(Machine& m) override;
  void ShowFrame(Machine& m) override;
  void Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) override;
};

inline constexpr long kNoTimeLimit = -1;

// Puts `h` between `m` and its host, counting from now: `minutes_left`
// (kNoTimeLimit for none) and `idle_seconds` (0 for none).
void LimitsAttach(LimitedHost& h, Machine& m, long minutes_left, uint32_t idle_seconds);

inline constexpr char kTimeUpLine[] = "Your time is up.";
// "No key for N minutes: goodbye."
std::string IdleLine(uint32_t idle_seconds);
