// Machine time, pauses, the DOS time of day and the run time's random
// generator.
#pragma once

#include <cstdint>

#include "platform/machine.h"

// Machine time in nanoseconds since the machine started.
uint64_t ClockNow(Machine& m);
// The system's monotonic clock, which a real machine clock counts from.
int64_t MonotonicNs();
// For real clocks: start now, with the time of day taken from the system.
void ClockStartReal(Machine& m);
// A virtual clock at 0 whose machine time 0 is `time_of_day_ns` after midnight.
void ClockStartVirtual(Machine& m, uint64_t time_of_day_ns);
// Moves a virtual clock on to `ns`; a clock never runs back.
void ClockAdvanceTo(Machine& m, uint64_t ns);
// A real clock leaves out the last `ns` of monotonic time (a host that slept
// far too long): machine time is that much behind, the time of day is not.
void ClockSkip(Machine& m, uint64_t ns);
// The monotonic reading at which a real clock shows machine time `ns`.
int64_t ClockMonotonicAt(const Machine& m, uint64_t ns);
// Waits until machine time reads `deadline_ns`; keys arriving meanwhile are
// buffered. Without a host the (virtual) clock simply moves on.
void WaitUntil(Machine& m, uint64_t deadline_ns);

// Pauses `ms` milliseconds: flushes the host's view, then waits.
void Delay(Machine& m, uint32_t ms);

struct DosTime {
  uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
// The DOS time of day, counted in BIOS ticks (1193182 / 65536 Hz) as DOS
// does, so every reading within one tick is the same.
DosTime GetTime(Machine& m);

// Seeds the generator from the DOS time of day.
void Randomize(Machine& m);
// A uniform whole number from 0 to n - 1 (0 when n is 0).
uint16_t Random(Machine& m, uint16_t n);
