/*
 * Checks delays, the time of day and the random numbers against a virtual clock, so no result
 * depends on real time. The fixture resets the machine and then attaches a headless host with a
 * chosen start time; tests move the clock by writing its nanosecond counter or by calling Delay.
 * Time of day advances in whole BIOS ticks, and Randomize seeds from it, which ties the random
 * sequence to the tick.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/headless/headless.h"
#include "platform/machine.h"

namespace {

constexpr uint64_t kMs = 1000000;
// One BIOS tick: 65536 / 1193182 s.
constexpr double kTickMs = 65536.0 * 1000.0 / 1193182.0;

class ClockTest : public ::testing::Test {
 protected:
  Machine m;
  HeadlessHost host;
  void SetUp() override {
    MachineReset(m);
    HeadlessAttach(m, host, 0);  // midnight: ticks begin at multiples of kTickMs
  }
  void At(double ms) { m.clock.virtual_ns = static_cast<uint64_t>(ms * kMs); }
  // Each draw advances the generator held in the machine, so a sequence repeats only after
  // Randomize is called again within the same tick.
  std::vector<uint16_t> Draws(int n) {
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(Random(m, 1000));
    return out;
  }
};

bool operator==(DosTime a, DosTime b) {
  return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds &&
         a.hundredths == b.hundredths;
}

TEST_F(ClockTest, DelayMovesVirtualTimeExactly) {
  Delay(m, 2000);
  Delay(m, 125);
  EXPECT_EQ(ClockNow(m), 2125 * kMs);
  EXPECT_EQ(host.flushes, 2u);  // the view is brought up to date before each wait
}

TEST_F(ClockTest, TimeOfDayIsConstantWithinOneTick) {
  // A tick lasts about 54.9 ms. These two moments lie half a millisecond inside the two ends of
  // the fourth tick, and the third lies just past its end.
  At(3 * kTickMs + 0.5);
  DosTime first = GetTime(m);
  At(4 * kTickMs - 0.5);
  EXPECT_TRUE(GetTime(m) == first);
  At(4 * kTickMs + 0.5);
  EXPECT_FALSE(GetTime(m) == first);
}

TEST_F(ClockTest, TimeOfDayReadsTheClock) {
  HeadlessAttach(m, host, ((13ull * 60 + 7) * 60 + 42) * 1000 * kMs + 500 * kMs);
  DosTime t = GetTime(m);
  EXPECT_EQ(t.hours, 13);
  EXPECT_EQ(t.minutes, 7);
  EXPECT_EQ(t.seconds, 42);
  EXPECT_NEAR(t.hundredths, 50, 6);  // a tick is 5.5 hundredths
  // Eleven hours after 13:07:42.5 is 00:07:42.5, so the hour must wrap to 0 and not read 24.
  At(3600 * 1000.0 * 11);            // past midnight
  EXPECT_EQ(GetTime(m).hours, 0);
}

TEST_F(ClockTest, RandomizeSeedsFromTheTimeOfDay) {
  At(3 * kTickMs + 1);
  Randomize(m);
  std::vector<uint16_t> first = Draws(8);
  At(4 * kTickMs - 1);  // same tick: same sequence
  Randomize(m);
  EXPECT_EQ(Draws(8), first);
  At(4 * kTickMs + 1);  // next tick: another one
  Randomize(m);
  EXPECT_NE(Draws(8), first);
}

TEST_F(ClockTest, RandomStaysBelowItsBound) {
  Randomize(m);
  const uint16_t bounds[] = {1, 2, 3, 7, 100, 65535};
  for (uint16_t n : bounds) {
    // Only bounds below 8 are tallied, as 2000 draws give each value plenty of hits. For 7 the
    // even share is 285, and every value must come up more than 142 times.
    std::vector<int> seen(n < 8 ? n : 0);
    for (int i = 0; i < 2000; ++i) {
      uint16_t r = Random(m, n);
      ASSERT_LT(r, n);
      if (!seen.empty()) ++seen[r];
    }
    for (int count : seen) EXPECT_GT(count, 2000 / int(n) / 2) << "bound " << n;
  }
  EXPECT_EQ(Random(m, 0), 0);
}

}  // namespace
