// An average since the start counts the encoder's start-up against every
// frame to come (132 s left at 1 s of a 14 s export): ffmpeg takes the first
// frames slowly, and about 45 of them before it settles (x264 here, on 15
// cores; more threads buffer more). So the first sixteenth of the frames, 64
// at least, is left out, and the rate must then be steady: over the window's
// last half within a quarter of its rate over the first half.
#include "host/recorder/recorder_progress.h"

#include <algorithm>

namespace {

constexpr double kSteadyRatio = 1.25;
constexpr uint64_t kWarmUpFrames = 64, kWarmUpShare = 16;

double Rate(const ProgressSample& from, const ProgressSample& to) {
  return to.at > from.at ? double(to.done - from.done) / (to.at - from.at) : 0;
}

}  // namespace

double ProgressLeft(ProgressRate& p, double at, uint64_t done) {
  if (done < std::max(kWarmUpFrames, p.total / kWarmUpShare)) return -1;
  constexpr int kSize = int(std::tuple_size_v<decltype(p.samples)>);
  if (p.count == kSize) std::rotate(p.samples.begin(), p.samples.begin() + 1, p.samples.end());
  p.count = std::min(p.count + 1, kSize);
  p.samples[p.count - 1] = {at, done};
  if (p.count < kSize) return -1;
  const ProgressSample &oldest = p.samples[0], &middle = p.samples[kSize / 2 - 1],
                       &now = p.samples[kSize - 1];
  double early = Rate(oldest, middle), late = Rate(middle, now);
  if (!p.steady && early > 0 && late > 0)
    p.steady = std::max(early, late) <= kSteadyRatio * std::min(early, late);
  double rate = Rate(oldest, now);
  if (!p.steady || rate <= 0) return -1;
  return done < p.total ? double(p.total - done) / rate : 0;
}
