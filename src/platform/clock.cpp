/*
 * Keeps a machine's time as a count of nanoseconds, either the system's monotonic clock less an
 * origin or a stored number that moves only when it is set. Pauses, the time of day and the random
 * seed all derive from that count, so a virtual clock makes them repeatable. The time of day is a
 * start offset plus the count, modulo one day.
 */
#include "platform/clock.h"

#include <ctime>

namespace {

constexpr uint64_t kNsPerDay = 86400ull * 1000000000ull;

}  // namespace

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

uint64_t ClockNow(Machine& m) {
  if (m.clock.is_virtual) return m.clock.virtual_ns;
  return static_cast<uint64_t>(MonotonicNs() - m.clock.real_origin_ns);
}

void ClockStartReal(Machine& m) {
  timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  tm local;
  localtime_r(&wall.tv_sec, &local);
  m.clock.is_virtual = false;
  m.clock.real_origin_ns = MonotonicNs();
  m.clock.time_of_day_start_ns =
      (uint64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000000000ull +
      wall.tv_nsec;
}

void ClockStartVirtual(Machine& m, uint64_t time_of_day_ns) {
  m.clock = Clock{};
  m.clock.time_of_day_start_ns = time_of_day_ns;
}

void ClockAdvanceTo(Machine& m, uint64_t ns) {
  if (ns > m.clock.virtual_ns) m.clock.virtual_ns = ns;
}

void ClockSkip(Machine& m, uint64_t ns) {
  // Moving both by the same amount leaves their sum, from which GetTime reads the time of day,
  // unchanged.
  m.clock.real_origin_ns += static_cast<int64_t>(ns);
  m.clock.time_of_day_start_ns += ns;
}

int64_t ClockMonotonicAt(const Machine& m, uint64_t ns) {
  return m.clock.real_origin_ns + static_cast<int64_t>(ns);
}

void WaitUntil(Machine& m, uint64_t deadline_ns) {
  // The host may return before the deadline, so the clock is read again after each wait.
  while (ClockNow(m) < deadline_ns) {
    if (!m.host) {
      m.clock.virtual_ns = deadline_ns;
      break;
    }
    m.host->Wait(m, deadline_ns, false);
  }
}

void Delay(Machine& m, uint32_t ms) {
  if (m.host) m.host->Flush(m);
  // The deadline is taken after the flush, so time spent flushing does not shorten the pause.
  WaitUntil(m, ClockNow(m) + uint64_t{ms} * 1000000);
}

DosTime GetTime(Machine& m) {
  // BIOS ticks since midnight, then back to clock time the way DOS does it.
  uint64_t ns = (m.clock.time_of_day_start_ns + ClockNow(m)) % kNsPerDay;
  // Needs 128 bits: a day's nanoseconds times 1193182 is about 1.03e20, past 64 bits. One second
  // after midnight is 18 whole ticks, which read back as 98 hundredths.
  unsigned __int128 ticks = (unsigned __int128)ns * 1193182 / (65536ull * 1000000000ull);
  uint64_t centis = static_cast<uint64_t>(ticks * 65536 * 100 / 1193182);
  DosTime t;
  t.hundredths = centis % 100;
  t.seconds = (centis / 100) % 60;
  t.minutes = (centis / 6000) % 60;
  t.hours = (centis / 360000) % 24;
  return t;
}

void Randomize(Machine& m) {
  DosTime t = GetTime(m);
  // Two calls within one BIOS tick give the same seed.
  m.rand_seed = (uint32_t{t.hours} << 24) | (uint32_t{t.minutes} << 16) |
                (uint32_t{t.seconds} << 8) | t.hundredths;
}

// A linear congruential generator; the high bits of the product with n give a
// uniform pick below n.
uint16_t Random(Machine& m, uint16_t n) {
  m.rand_seed = m.rand_seed * 134775813u + 1u;
  return static_cast<uint16_t>((uint64_t{m.rand_seed} * n) >> 32);
}
