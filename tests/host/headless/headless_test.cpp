/*
 * Runs the keyboard and clock calls of a machine whose host hands out scripted keys, each at a set
 * time on a virtual clock. The fixture resets the machine before attaching the host, and a test
 * scripts its keys before it reads, polls or pauses. Waiting for a key moves the clock to that
 * key's time; once the script is used up, a read or continued polling halts with 255.
 */
#include "host/headless/headless.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "support/halt_code.h"

namespace {

class HeadlessTest : public ::testing::Test {
 protected:
  Machine m;
  HeadlessHost host;
  void SetUp() override {
    MachineReset(m);
    HeadlessAttach(m, host);
  }
};

TEST_F(HeadlessTest, MoreScriptedKeysThanTheRingHoldsAllArriveInOrder) {
  const std::string typed = "the quick brown fox jumps over the lazy dog";
  ScriptKeys(host, typed);
  std::string read;
  for (size_t i = 0; i < typed.size(); ++i) read += static_cast<char>(ReadKey(m));
  EXPECT_EQ(read, typed);
}

TEST_F(HeadlessTest, ReadWaitsForAKeyScriptedLater) {
  ScriptKeys(host, "a", 1500 * 1000000ull);
  EXPECT_FALSE(KeyPressed(m));
  EXPECT_EQ(ReadKey(m), 'a');
  EXPECT_EQ(ClockNow(m), 1500 * 1000000ull);
}

TEST_F(HeadlessTest, ReadWithNoKeyLeftEndsLikeABreak) {
  // The explicit length keeps the leading zero; this one special key then takes two reads, 0 and
  // 72, the code of H.
  ScriptKeys(host, std::string_view("\0H", 2));
  EXPECT_EQ(ReadKey(m), 0);
  EXPECT_EQ(ReadKey(m), 72);
  EXPECT_EQ(HaltCode([&] { ReadKey(m); }), 255);
}

// A program that polls (a spinner, a frame loop) must end too, not poll on.
TEST_F(HeadlessTest, PollingWithNoKeyLeftEndsLikeABreak) {
  ScriptKeys(host, "q");
  EXPECT_TRUE(KeyPressed(m));
  EXPECT_EQ(ReadKey(m), 'q');
  // Bounded, so a host that never halts fails the test instead of hanging it.
  int code = HaltCode([&] {
    for (int poll = 0; poll < 1000; ++poll) {
      KeyPressed(m);
      Delay(m, 125);
    }
  });
  EXPECT_EQ(code, 255) << "polling went on after the script ran out";
}

TEST_F(HeadlessTest, KeyArrivingDuringAPauseIsBufferedAndThePauseRunsOut) {
  ScriptKeys(host, "z", 40 * 1000000ull);
  Delay(m, 100);
  EXPECT_EQ(ClockNow(m), 100 * 1000000ull);
  EXPECT_TRUE(KeyPressed(m));
  EXPECT_EQ(ReadKey(m), 'z');
}

}  // namespace
