#include "host/frames/frame_pacing.h"

#include <gtest/gtest.h>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;

constexpr uint64_t kMs = 1'000'000;

struct PacingCase {
  const char* name;
  uint64_t left_ns;  // to the deadline
  bool owed, wake_on_key;
  WaitStep::Kind kind;
  int timeout_ms;
};

class NextWaitStepTest : public testing::TestWithParam<PacingCase> {};

// A frame's wait paints once and then sleeps through in the kernel; only a
// long wait or a wait for a key sits in the event wait, never up to the
// deadline itself, and never for more than a tenth of a second at a time.
TEST_P(NextWaitStepTest, PicksTheStep) {
  const PacingCase& c = GetParam();
  const uint64_t now = 5'000 * kMs;
  WaitStep step = NextWaitStep(now, now + c.left_ns, c.owed, c.wake_on_key);
  EXPECT_EQ(step.kind, c.kind);
  if (c.kind == WaitStep::Kind::WaitEvents) {
    EXPECT_EQ(step.timeout_ms, c.timeout_ms);
  }
}

using K = WaitStep::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, NextWaitStepTest,
    testing::Values(
        PacingCase{"DeadlineReached", 0, true, true, K::Done, 0},
        PacingCase{"OwedWithRoomPaintsFirst", 14 * kMs, true, false, K::Present, 0},
        PacingCase{"OwedWithoutRoomLeavesItToTheNext", 2 * kMs, true, false, K::Sleep, 0},
        PacingCase{"FramesWaitSleepsThrough", 14 * kMs, false, false, K::Sleep, 0},
        PacingCase{"ShortWaitForAKeySleeps", 2 * kMs, false, true, K::Sleep, 0},
        PacingCase{"WaitForAKeyWatchesEvents", 14 * kMs, false, true, K::WaitEvents, 13},
        PacingCase{"LongWaitWatchesEventsShortOfTheDeadline", 30 * kMs, false, false, K::WaitEvents,
                   29},
        PacingCase{"LongestWatchIsATenth", 5'000 * kMs, false, true, K::WaitEvents, 100}),
    CaseName{});

}  // namespace
