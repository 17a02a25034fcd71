// The time left of a recording or a video, from the rate of the last second:
// given only once the encoder's start-up is over and that rate is steady.
#pragma once

#include <array>
#include <cstdint>

// Samples a fifth of a second apart or more.
inline constexpr double kProgressStep = 0.2;

struct ProgressSample {
  double at = 0;  // seconds since the start
  uint64_t done = 0;
};

struct ProgressRate {
  uint64_t total = 0;
  std::array<ProgressSample, 6> samples{};  // the last six, oldest first
  int count = 0;
  bool steady = false;  // once steady, an estimate is always given
};

// Takes the count of frames done at `at` (seconds since the start, called
// kProgressStep apart or more); the seconds left, or a negative number while
// no sound estimate can be made.
double ProgressLeft(ProgressRate& p, double at, uint64_t done);
