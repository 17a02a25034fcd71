// The time left: none while the rate is not yet steady, then from the rate of
// the last second, never several times too long.
#include "host/recorder/recorder_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Runs a timeline of `total` frames, `frames_by(t)` done at t seconds,
// sampled every kProgressStep: the first time an estimate comes and the
// worst ratio of an estimate to the true time left.
struct Outcome {
  double first = -1;
  double worst = 0;
};

Outcome Follow(uint64_t total, double end, const std::function<double(double)>& frames_by) {
  ProgressRate p;
  p.total = total;
  Outcome o;
  for (double t = kProgressStep; t < end; t += kProgressStep) {
    uint64_t done = uint64_t(std::floor(frames_by(t)));
    double left = ProgressLeft(p, t, done);
    if (left < 0) {
      EXPECT_LT(o.first, 0) << "an estimate, once given, stays (t = " << t << ")";
      continue;
    }
    if (o.first < 0) o.first = t;
    if (end - t > 0.5) o.worst = std::max(o.worst, left / (end - t));
  }
  return o;
}

TEST(ProgressLeft, AnEstimateComesOnceTheRateIsSteadyAndIsNeverFarTooLong) {
  const struct {
    const char* what;
    double end;  // when the last frame is done
    std::function<double(double)> frames_by;
    double first_after, first_by;
  } cases[] = {
      // 1780 frames at 250 a second from the start.
      {"steady", 7.12, [](double t) { return 250 * t; }, 1.2, 1.8},
      // The encoder's start-up: 20 frames a second for 1.5 s, then 250.
      {"a slow start", 1.5 + 1750 / 250.0,
       [](double t) { return t < 1.5 ? 20 * t : 30 + 250 * (t - 1.5); }, 2.6, 3.2},
      // Nothing at all for a second (the pipe full, ffmpeg starting).
      {"a stall at the start", 1 + 1780 / 200.0,
       [](double t) { return t < 1 ? std::min(t, 0.2) * 10 : 2 + 200 * (t - 1); }, 2.4, 3.0},
      // A scene that costs twice the time halfway through.
      {"a slower second half", 890 / 300.0 + 890 / 150.0,
       [](double t) { return t < 890 / 300.0 ? 300 * t : 890 + 150 * (t - 890 / 300.0); }, 1.2,
       1.8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Follow(1780, c.end, c.frames_by);
    EXPECT_GE(o.first, c.first_after);
    EXPECT_LE(o.first, c.first_by);
    EXPECT_LE(o.worst, 2.0);
  }
}

TEST(ProgressLeft, NothingDoneOrAllDone) {
  ProgressRate p;
  p.total = 1000;
  for (int i = 1; i <= 10; ++i) EXPECT_LT(ProgressLeft(p, i * kProgressStep, 0), 0) << i;
  ProgressRate q;
  q.total = 1000;
  double left = -1;
  for (int i = 1; i <= 10; ++i) left = ProgressLeft(q, i * kProgressStep, 100 * i);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(ProgressLeft(q, 11 * kProgressStep, 1200), 0) << "more than the total: none left";
}

}  // namespace
