// The start-up texts and the way out through the credits.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "request/request_flow.h"
#include "screen/screen_services.h"
#include "support/vorn_ask_fixture.h"

namespace {

// The fixture halts the program in the shortest way, by choosing Quit in the menu, so a test sees
// the start-up texts, one menu and the credits. What was on the screen earlier is read back from
// the pictures the headless host keeps.
class StartupSequence : public VornAskTest {
 protected:
  // Runs the program to its end by Quit in the menu: Left, then Enter.
  int RunToHalt() {
    // The length is passed because the keys begin with a zero byte, where a plain literal would
    // end. Zero and K together are Left.
    Keys(std::string("\0K\r", 3));
    return HaltCode([&] { VornAskMain(s); });
  }
};

// The shell left its cursor on row 6.
TEST_F(StartupSequence, WritesTheNoticeAndTypesTheCommandBelowTheShellPrompt) {
  GotoXY(m, 1, 6);
  ASSERT_EQ(RunToHalt(), 0);

  const ScreenPicture& notice = PictureBefore(2000 * kMs);
  EXPECT_EQ(notice.Text(6, 1, 43), "This program requires Microsft Windows '95 ");
  EXPECT_EQ(notice.Text(7, 1, 80), std::string(80, ' '));
  EXPECT_EQ(notice.Text(8, 1, 5), "C:\\> ");
  EXPECT_EQ(notice.Attr(1, 6), 0x07);
  // The prompt itself fills columns 1 to 4, so the cursor waits on column 5, where the typed
  // command begins.
  EXPECT_EQ(notice.cursor_x, 5);
  EXPECT_EQ(notice.cursor_y, 8);

  // 2000 + 18 * 550 + 1000 = 12900 ms is the end of the last pause, so the command and the line
  // below it are both complete and the menu is not yet drawn.
  const ScreenPicture& typed = PictureBefore(12900 * kMs);
  EXPECT_EQ(typed.Text(8, 1, 23), "C:\\>vorn-ask >override ");
  EXPECT_EQ(typed.Text(9, 1, 16), "Initializing... ");
  EXPECT_EQ(typed.Attr(5, 8), 0x07);
  EXPECT_EQ(typed.Attr(1, 9), 0x07);
}

TEST_F(StartupSequence, OnlyTheFakeCommandIsAnimated) {
  ASSERT_EQ(RunToHalt(), 0);
  std::set<std::pair<int, int>> shaded;  // cells that ever showed the first shade
  // Each picture counts, since a shade that shows for one step is gone from the later ones.
  for (const ScreenPicture& p : host.pictures)
    if (p.at_ns < 12900 * kMs)  // before the menu, whose picture has shades of its own
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
          if (p.Char(column, row) == static_cast<uint8_t>("░"_cp437[0]))
            shaded.insert({column, row});
  std::set<std::pair<int, int>> command;
  // The 18 characters take columns 5 to 22, two rows below the row where the notice starts: row 3
  // here, as row 8 when the shell's cursor was on row 6.
  for (int column = 5; column < 5 + 18; ++column) command.insert({column, 3});
  EXPECT_EQ(shaded, command);
}

TEST_F(StartupSequence, PausesAddUpToTwelvePointNineSeconds) {
  ASSERT_EQ(RunToHalt(), 0);
  // 2000 ms, 18 characters of 550 ms, 1000 ms.
  EXPECT_EQ(NowMs(), 12900u);
}

TEST_F(StartupSequence, SeedsTheGeneratorAfterTheWaits) {
  HeadlessAttach(m, host, 45296780ull * kMs);  // 12:34:56.78
  ASSERT_EQ(RunToHalt(), 0);
  // A second machine with the same time of day, moved on by the length of the pauses, must reach
  // the same seed and the same draw.
  Machine other;
  HeadlessHost other_host;
  HeadlessAttach(other, other_host, 45296780ull * kMs);
  // The menu layout is the one draw from the generator.
  other.clock.virtual_ns = 12900 * kMs;
  Randomize(other);
  // This draw also advances the other machine's seed, so it has to come before the two seeds are
  // compared.
  EXPECT_EQ(s.LayoutRoll, Random(other, 5) + 1);
  EXPECT_EQ(m.rand_seed, other.rand_seed);
  // Seeding at the start time instead must end in another seed; otherwise the match above would
  // not show when the program seeds.
  other.clock.virtual_ns = 0;
  Randomize(other);
  Random(other, 5);
  EXPECT_NE(m.rand_seed, other.rand_seed);
}

TEST_F(StartupSequence, QuitShowsTheCreditsAndTheCursor) {
  // Starting low on the screen shows that the credits go to the top rows whatever row the cursor
  // was on.
  GotoXY(m, 1, 20);
  ASSERT_EQ(RunToHalt(), 0);
  const char* rows[] = {"Vorn-Ask v1.0", "", "font-Mirelun", "coding-Kelvorath", ""};
  for (int row = 1; row <= 25; ++row) {
    std::string expected = row <= 5 ? rows[row - 1] : "";
    expected.resize(80, ' ');
    EXPECT_EQ(Text(row), expected) << "row " << row;
  }
  EXPECT_EQ(CellAttr(m, 1, 1), 0x08);
  EXPECT_EQ(CellAttr(m, 16, 4), 0x08);
  EXPECT_EQ(TextAttr(m), 0x08);
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 6);
  EXPECT_TRUE(CursorVisible(m));
}

TEST_F(StartupSequence, CursorShapeFollowsTheAdapter) {
  struct Case {
    uint8_t mode;
    uint8_t start, end;
  };
  for (Case c : {Case{0x03, 6, 7}, Case{0x07, 12, 13}}) {
    SCOPED_TRACE(c.mode);
    Reset(c.mode);
    // The cursor is hidden first, so the shape found after the run is one the program set.
    CursorOff(s.screen);
    ASSERT_EQ(RunToHalt(), 0);
    EXPECT_EQ(m.memory[kBdaCursorStart], c.start);
    EXPECT_EQ(m.memory[kBdaCursorEnd], c.end);
    EXPECT_EQ(Text(1, 1, 13), "Vorn-Ask v1.0");
  }
}

}  // namespace
