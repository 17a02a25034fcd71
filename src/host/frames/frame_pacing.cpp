/*
 * Picks one step of a wait from the time left; a step may end before the deadline, so the choice
 * is made anew until it is Done.
 */
#include "host/frames/frame_pacing.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr uint64_t kMs = 1'000'000;

}  // namespace

WaitStep NextWaitStep(uint64_t now_ns, uint64_t deadline_ns, bool picture_owed, bool wake_on_key) {
  if (now_ns >= deadline_ns) return {WaitStep::Kind::Done};
  uint64_t left = deadline_ns - now_ns;
  if (picture_owed && left > kRoomToPresentNs) return {WaitStep::Kind::Present};
  if (left <= 2 * kMs || (!wake_on_key && left <= kLongWaitNs)) return {WaitStep::Kind::Sleep};
  // More than 2 ms is left here, so the timeout is at least 1: 50.7 ms gives 49.
  return {WaitStep::Kind::WaitEvents,
          static_cast<int>(std::min(left - kMs, kLongestSleepNs) / kMs)};
}

void SleepUntilMonotonic(int64_t when_ns) {
  timespec t{static_cast<time_t>(when_ns / 1000000000), static_cast<long>(when_ns % 1000000000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}
