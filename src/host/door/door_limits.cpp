/*
 * Ends a run when the caller's time is up or no key has come for too long. LimitsAttach sets the
 * deadlines in machine time and puts the LimitedHost in front of the machine's host. From then on
 * Wait shortens what it passes to the inner host and checks both limits when that returns.
 */
#include "host/door/door_limits.h"

#include <algorithm>

#include "platform/clock.h"

namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;

uint16_t RingTail(const Machine& m) { return PeekWord(m, BdaPtr(kBdaKeyTail)); }

uint64_t IdleDeadline(const LimitedHost& h) {
  if (h.idle_seconds == 0 || !h.asked) return UINT64_MAX;
  return h.last_key_ns + uint64_t{h.idle_seconds} * kNsPerSecond;
}

[[noreturn]] void End(LimitedHost& h, std::string line) {
  h.farewell = std::move(line);
  Halt(255);
}

}  // namespace

void LimitedHost::Flush(Machine& m) { inner->Flush(m); }

void LimitedHost::ShowFrame(Machine& m) { inner->ShowFrame(m); }

void LimitedHost::Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) {
  if (wake_on_key && !asked) {
    asked = true;
    last_key_ns = ClockNow(m);
  }
  inner->Wait(m, std::min({deadline_ns, time_up_ns, IdleDeadline(*this)}), wake_on_key);
  uint64_t now = ClockNow(m);
  // The new tail is taken before the limits are checked, so a key that came during this wait
  // restarts the idle time.
  if (RingTail(m) != seen_tail) {
    seen_tail = RingTail(m);
    last_key_ns = now;
  }
  if (now >= time_up_ns) End(*this, kTimeUpLine);
  if (now >= IdleDeadline(*this)) End(*this, IdleLine(idle_seconds));
}

void LimitsAttach(LimitedHost& h, Machine& m, long minutes_left, uint32_t idle_seconds) {
  uint64_t now = ClockNow(m);
  // Must come before m.host is replaced, or the host would forward to itself.
  h.inner = m.host;
  if (minutes_left != kNoTimeLimit) {
    uint64_t left = static_cast<uint64_t>(minutes_left);
    // Too many minutes become no deadline instead of wrapping round: from now = 0, 307445734 still
    // fit.
    h.time_up_ns = left > (UINT64_MAX - now) / (60 * kNsPerSecond) ? UINT64_MAX
                                                                   : now + left * 60 * kNsPerSecond;
  }
  h.idle_seconds = idle_seconds;
  h.last_key_ns = now;
  h.seen_tail = RingTail(m);
  m.host = &h;
}

// Whole minutes as the line says them; a limit that is not whole minutes is
// said in seconds, so the caller is never told a wrong time.
std::string IdleLine(uint32_t idle_seconds) {
  std::string amount;
  if (idle_seconds % 60 == 0)
    amount = std::to_string(idle_seconds / 60) + (idle_seconds == 60 ? " minute" : " minutes");
  else
    amount = std::to_string(idle_seconds) + (idle_seconds == 1 ? " second" : " seconds");
  return "No key for " + amount + ": goodbye.";
}
