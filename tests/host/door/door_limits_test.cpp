// The caller's time and the idle limit, on the headless host's virtual clock:
// vorn-ask runs whole, and the test reads when and how it ended.
#include "host/door/door_limits.h"

#include <gtest/gtest.h>

#include "request/request_flow.h"
#include "support/temp_dir.h"
#include "support/vorn_ask_fixture.h"

namespace {

constexpr uint64_t kSecond = 1000 * kMs;
const std::string kDown("\0P", 2);

class DoorLimits : public VornAskTest {
 protected:
  TempWorkDir dir;
  LimitedHost limits;

  int Run(long minutes_left, uint32_t idle_seconds) {
    LimitsAttach(limits, m, minutes_left, idle_seconds);
    return HaltCode([&] { VornAskMain(s); });
  }
};

struct IdleCase {
  uint32_t idle_seconds;
  const char* farewell;
};

class IdleAtTheMenu : public DoorLimits, public ::testing::WithParamInterface<IdleCase> {};

// The start-up asks for no key: its pauses (seconds of them) are not idle time, so even a
// limit shorter than the start-up lets the caller reach the menu.
TEST_P(IdleAtTheMenu, EndsTheIdleTimeAfterTheFirstAskForAKey) {
  Keys(kDown, 3600 * 1000);  // a key long after, so the input has not ended
  EXPECT_EQ(Run(kNoTimeLimit, GetParam().idle_seconds), 255);
  ASSERT_TRUE(limits.asked);
  EXPECT_GT(limits.last_key_ns, 5 * kSecond) << "the start-up took its time";
  EXPECT_EQ(ClockNow(m), limits.last_key_ns + GetParam().idle_seconds * kSecond);
  EXPECT_EQ(limits.farewell, GetParam().farewell);
  EXPECT_TRUE(dir.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, IdleAtTheMenu,
                         ::testing::Values(IdleCase{300, "No key for 5 minutes: goodbye."},
                                           IdleCase{5, "No key for 5 seconds: goodbye."}));

TEST_F(DoorLimits, EveryKeyStartsTheIdleTimeAgain) {
  Keys(kDown, 200 * 1000);
  Keys(kDown, 450 * 1000);
  Keys(kDown, 3600 * 1000);
  EXPECT_EQ(Run(kNoTimeLimit, 300), 255);
  EXPECT_EQ(ClockNow(m), 750 * kSecond);
  EXPECT_EQ(limits.farewell, "No key for 5 minutes: goodbye.");
}

TEST_F(DoorLimits, TimeUpWhileTheCallerKeepsTyping) {
  for (int at = 50; at <= 600; at += 50) Keys(kDown, at * 1000);
  EXPECT_EQ(Run(2, 300), 255);
  EXPECT_EQ(ClockNow(m), 120 * kSecond);
  EXPECT_EQ(limits.farewell, "Your time is up.");
}

TEST_F(DoorLimits, TimeUpInTheInterviewWritesNoFile) {
  Keys(std::string("\0M\r", 3) + "Zed\rAB\r", 20 * 1000);
  Keys("x", 3600 * 1000);
  EXPECT_EQ(Run(1, 0), 255);
  EXPECT_EQ(ClockNow(m), 60 * kSecond);
  EXPECT_EQ(Trimmed(12).substr(0, 4), "Is i") << "ended on the board question";
  EXPECT_TRUE(dir.Files().empty());
}

TEST_F(DoorLimits, ARequestInTimeIsWritten) {
  const std::string no("\0M\r", 3);
  Keys(std::string("\0M\r", 3) + "Zed\rAB\r" + no + no + no + "\ryes\rme\r555 Oslo\r", 20 * 1000);
  EXPECT_EQ(Run(1, 30), 0);
  EXPECT_EQ(limits.farewell, "");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"AB-Vorn.req"});
}

TEST(IdleLine, SaysWholeMinutesOrSeconds) {
  EXPECT_EQ(IdleLine(300), "No key for 5 minutes: goodbye.");
  EXPECT_EQ(IdleLine(60), "No key for 1 minute: goodbye.");
  EXPECT_EQ(IdleLine(90), "No key for 90 seconds: goodbye.");
  EXPECT_EQ(IdleLine(1), "No key for 1 second: goodbye.");
}

}  // namespace
