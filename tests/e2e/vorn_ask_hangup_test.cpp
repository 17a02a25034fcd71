// The caller goes away in the middle of the interview: the program ends at
// once with 255 and writes no request file.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/vorn_ask_support.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

enum class Leave { CloseTerminal, SigHup, CtrlC };

struct LeaveCase {
  const char* name;
  Leave how;
};

class CallerLeaves : public testing::TestWithParam<LeaveCase> {};

TEST_P(CallerLeaves, InTheMiddleOfASpinnerField) {
  TempDir dir;
  PtySession s;
  MenuLayout layout;
  ASSERT_TRUE(StartAtMenu(s, dir, layout)) << Shown(s);
  ASSERT_NO_FATAL_FAILURE(AnswerUpToTheBoardName(s, layout));
  // Part of an answer typed; the spinner is running behind it.
  ASSERT_TRUE(PtyWaitForTextAt(s, 12, 1, "Board Name: ·")) << Shown(s);
  PtySend(s, "Tar");
  ASSERT_TRUE(PtyWaitForTextAt(s, 12, 13, "Tar"));

  switch (GetParam().how) {
    case Leave::CloseTerminal: PtyHangUp(s); break;
    case Leave::SigHup: kill(s.pid, SIGHUP); break;
    case Leave::CtrlC: PtySend(s, "\x03"); break;
  }
  ASSERT_TRUE(PtyWaitExit(s)) << "still running after the caller left";
  EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
  EXPECT_TRUE(dir.Files().empty());
  if (GetParam().how != Leave::CloseTerminal) ExpectTerminalRestored(s);
}

INSTANTIATE_TEST_SUITE_P(Ways, CallerLeaves,
                         testing::Values(LeaveCase{"TerminalClosed", Leave::CloseTerminal},
                                         LeaveCase{"SigHup", Leave::SigHup},
                                         LeaveCase{"CtrlC", Leave::CtrlC}),
                         CaseName{});

}  // namespace
