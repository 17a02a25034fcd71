// How the window host spends a wait: what it does next, from the time left
// and whether a picture is owed, and the kernel sleep for the last stretch.
#pragma once

#include <cstdint>

struct WaitStep {
  enum class Kind : uint8_t { Done, Present, WaitEvents, Sleep } kind = Kind::Done;
  int timeout_ms = 0;  // for WaitEvents
};

// Painting the window takes up to a millisecond; a shorter wait (the rest of
// a retrace after a paced step) leaves it to the next one, since running past
// the deadline would set machine time back.
inline constexpr uint64_t kRoomToPresentNs = 2'000'000;
// A wait for a key is cut into sleeps this long, so a signal is seen soon.
inline constexpr uint64_t kLongestSleepNs = 100'000'000;
// Waits longer than this (not the wait for the next retrace) watch for keys
// as they sleep; a shorter one sleeps through, its keys taken at the next.
inline constexpr uint64_t kLongWaitNs = 20'000'000;

// The next step of a wait until `deadline_ns` at machine time `now_ns`, after
// the window's events were taken. A frame's wait is one wake-up: paint, then
// one sleep in the kernel to the deadline. A long wait or a wait for a key
// blocks in the event wait, and for the last millisecond, finer than its
// timeouts, in the kernel: nothing spins.
WaitStep NextWaitStep(uint64_t now_ns, uint64_t deadline_ns, bool picture_owed, bool wake_on_key);

// Sleeps until the monotonic clock reads `when_ns`.
void SleepUntilMonotonic(int64_t when_ns);
