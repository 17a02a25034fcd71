/*
 * Runs InputField and its helpers RunSpinner and CycleStep on the headless machine and checks the
 * answer, the cells, the cursor and the machine time spent. Keys are queued first, each with a
 * time in milliseconds, and then the call runs until input ends. The final state is read from the
 * machine; the steps on the way are read from the host's pictures, in flush order. Loops over
 * cases reset the machine so that screen and clock start afresh.
 */
#include "widgets/input_field.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "support/vorn_ask_fixture.h"

namespace {

using namespace std::string_literals;

constexpr int kColumn = 10, kRow = 5;

class InputFieldTest : public VornAskTest {
 protected:
  struct Options {
    int16_t foreground = 14, background = 1, cycle = 0, spinner = 0, style = 1;
    int16_t length = 5;
    uint8_t fill = '.', mask = '*';
    int16_t masked = 0;
  };

  // Queues the keys at time 0 and runs the field at the fixed position. With empty `keys`, the
  // field is fed only by what the test queued beforehand with Keys, which is how the timed tests
  // use it.
  std::string Run(std::string_view keys, const Options& o) {
    Keys(keys);
    return InputField(s.screen, o.foreground, o.background, o.cycle, o.spinner, o.style, kColumn,
                      kRow, o.length, o.fill, o.mask, o.masked);
  }
  std::string Run(std::string_view keys) { return Run(keys, Options{}); }
};

struct KeyCase {
  const char* name;
  // A std::string, because extended keys begin with a zero byte that would end a C string; the
  // table's literal for them needs its s suffix for the same reason.
  std::string keys;
  int16_t length;
  std::string result;
  std::string field;  // the cells of the field and the one after it, afterwards
  int cursor_x;       // the cell of the final key
};

TEST_F(InputFieldTest, KeyRules) {
  // The final cursor is kColumn plus the length of the answer: "ab" leaves it at 10 + 2 = 12, and
  // a full field of five at 15, one cell past the field. A character that arrives when the field
  // is full ends input and is dropped, so "abcdef" gives "abcde".
  const KeyCase cases[] = {
      {"enter at once", "\r", 5, "", "..... ", 10},
      {"text and enter", "ab\r", 5, "ab", "ab... ", 12},
      {"a trailing blank is kept", "a b \r", 5, "a b ", "a b . ", 14},
      {"full field, enter", "abcde\r", 5, "abcde", "abcde ", 15},
      {"full field, a character ends input", "abcdef", 5, "abcde", "abcde ", 15},
      {"full field, backspace goes on", "abcde\bx\r", 5, "abcdx", "abcdx ", 15},
      {"backspace removes the character before", "abc\b\r", 5, "ab", "ab... ", 12},
      {"backspace in the middle", "ab\bc\r", 5, "ac", "ac... ", 12},
      {"backspace at position 1", "\b\b\r", 5, "", "..... ", 10},
      {"backspace never ends input", "a\b\b\b\b\b\b\b\b\bz\r", 1, "z", "z ", 11},
      {"width 1, a character ends input", "xy", 1, "x", "x ", 11},
      {"arrows and keys type their scan codes", "\0K\0M\0H\0P\0G\0O\0S\0;\r"s, 10, "KMHPGOS;",
       "KMHPGOS;.. ", 18},
      {"tab and escape are ignored", "a\tb\x1b\r", 5, "ab", "ab... ", 12},
      {"control codes are ignored", "\x01\x07\x0a\x0c\x0e\x1f\x7fz\r", 5, "\x7fz", "\x7fz... ", 12},
      {"codes 128 to 255 are typed", "\x80\xb0\xff\r", 5, "\x80\xb0\xff", "\x80\xb0\xff.. ", 13},
      {"a blank typed as the last key is not part of a full answer", "abcde ", 5, "abcde", "abcde ",
       15},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(0x03);
    Options o;
    o.length = c.length;
    EXPECT_EQ(Run(c.keys, o), c.result);
    // One cell more than the field is read, to catch anything left behind it.
    EXPECT_EQ(Text(kRow, kColumn, c.length + 1), c.field);
    EXPECT_EQ(WhereX(m), c.cursor_x);
    EXPECT_EQ(WhereY(m), kRow);
    EXPECT_FALSE(CursorVisible(m));
  }
}

TEST_F(InputFieldTest, MaskShowsOnlyInMaskedModeOne) {
  struct Case {
    int16_t masked;
    std::string field;
  };
  // Only the value 1 masks, not just any nonzero value, and the returned text is unmasked either
  // way.
  for (Case c : {Case{1, "***.."}, Case{0, "pw1.."}, Case{2, "pw1.."}, Case{-1, "pw1.."}}) {
    SCOPED_TRACE(c.masked);
    Reset(0x03);
    Options o;
    o.masked = c.masked;
    EXPECT_EQ(Run("pw1\r", o), "pw1");
    EXPECT_EQ(Text(kRow, kColumn, 5), c.field);
  }
}

TEST_F(InputFieldTest, TypedCharacterAppearsOnlyWithTheRedraw) {
  Keys("a", 10);
  Keys("b", 20);
  Keys("\r", 30);
  // Enter ends the field without another wait, so three keys give three pictures, each taken
  // before its key is handled: "a" first shows in the second.
  Run("");
  // A picture at each key wait: the field as the redraw left it.
  ASSERT_EQ(host.pictures.size(), 3u);
  const char* shown[] = {".....", "a....", "ab..."};
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    const ScreenPicture& p = host.pictures[pass];
    EXPECT_EQ(p.Text(kRow, kColumn, 5), shown[pass]);
    EXPECT_EQ(p.cursor_x, kColumn + pass);
    EXPECT_TRUE(p.cursor_visible);
  }
}

TEST_F(InputFieldTest, CellsTakeTheirColoursFromTheField) {
  Options o;
  o.foreground = 14;
  o.background = 3;
  Run("abc\r", o);
  // The loop covers the two fill cells as well as the three typed ones. 0x3E is background 3 in
  // the high four bits and foreground 14 in the low four.
  for (int c = kColumn; c < kColumn + 5; ++c) EXPECT_EQ(CellAttr(m, c, kRow), 0x3E) << c;
}

TEST_F(InputFieldTest, GradientBelongsToTheCells) {
  // The colours follow the cell's position and repeat after ten cells, so cell 11 is 1 again. The
  // backspace in the keys must not shift them.
  const uint8_t expected[] = {1, 9, 5, 13, 15, 13, 5, 9, 1, 8, 1, 9, 5, 13, 15, 13, 5, 9, 1, 8};
  Options o;
  o.cycle = 1;
  o.length = 20;
  o.background = 2;
  Run("abcdefg\b\r", o);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(CellAttr(m, kColumn + i, kRow), 0x20 | expected[i]) << "cell " << i + 1;
}

TEST_F(InputFieldTest, CycleStepWrapsAfterTen) {
  const uint8_t colours[] = {8, 1, 9, 5, 13, 15, 13, 5, 9, 1};
  for (uint8_t start = 1; start <= 10; ++start) {
    uint8_t counter = start;
    // The counter moves on before the colour is looked up: 1 becomes 2 and gives colour 1, while
    // 10 wraps to 1 and gives 8.
    uint8_t colour = CycleStep(counter);
    uint8_t next = start == 10 ? 1 : start + 1;
    EXPECT_EQ(counter, next);
    EXPECT_EQ(colour, colours[next - 1]);
  }
}

struct SpinnerStyle {
  int16_t style;
  std::string_view frames;
};

// Each byte is one frame, so the non-ASCII style is converted to CP437 for its size and indexes to
// count frames.
const SpinnerStyle kStyles[] = {
    {1, "|/-\\|/-\\|/-\\\\|||\\\\-/|\\-/|\\-//||"},
    {2, "·∙-─+┼╬░▒▓█▓▒░╬┼+─-∙· "_cp437},
    {3, "Dranmere Software   "},
};

TEST_F(InputFieldTest, SpinnerShowsEveryFrameAndStartsOver) {
  for (const SpinnerStyle& st : kStyles) {
    SCOPED_TRACE(st.style);
    Reset(0x03);
    // Reset leaves the recorded pictures alone, so those of the previous style must go before they
    // are counted.
    host.pictures.clear();
    uint64_t frames = st.frames.size();
    // A key during the frame after the last one: that frame is the first again.
    Keys("q", frames * 125 + 60);
    uint8_t frame = 1;
    // A frame lasts 125 ms and a key does not cut it short. With the 20 frames of style 3, the key
    // comes at 2560 ms, within the 21st frame, which runs from 2500 to 2625 ms and shows "D"
    // again.
    RunSpinner(s.screen, 40, 7, st.style, frame);
    ASSERT_EQ(host.pictures.size(), frames + 1);
    for (uint64_t i = 0; i <= frames; ++i) {
      EXPECT_EQ(host.pictures[i].at_ns, i * 125 * kMs);
      EXPECT_EQ(host.pictures[i].Char(40, 7), static_cast<uint8_t>(st.frames[i % frames]))
          << "frame " << i + 1;
    }
    // The counter, from 1, names the next frame to show; the first was just shown again, so 2
    // follows.
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(NowMs(), (frames + 1) * 125);
    EXPECT_EQ(CellChar(m, 40, 7), ' ');
    EXPECT_TRUE(KeyPressed(m));  // left for the field's read
  }
}

TEST_F(InputFieldTest, SpinnerShowsItsFirstFrameEvenWithAKeyWaiting) {
  Options o;
  o.spinner = 1;
  o.style = 3;
  EXPECT_EQ(Run("\r", o), "");
  ASSERT_FALSE(host.pictures.empty());
  EXPECT_EQ(host.pictures[0].Char(kColumn, kRow), 'D');
  EXPECT_EQ(NowMs(), 125u);
  EXPECT_EQ(CellChar(m, kColumn, kRow), ' ');  // blanked, not redrawn
}

TEST_F(InputFieldTest, SpinnerEndsAfterThePauseInWhichTheKeyCame) {
  Options o;
  o.spinner = 1;
  o.style = 2;
  Keys("\r", 300);
  EXPECT_EQ(Run("", o), "");
  // Pauses end at 125, 250 and 375 ms, and the key at 300 ms falls in the third.
  EXPECT_EQ(NowMs(), 375u);
}

TEST_F(InputFieldTest, SpinnerGoesOnWhereItStoppedAndRunsInTheColoursOfTheLastCell) {
  Options o;
  o.spinner = 1;
  o.style = 3;
  o.cycle = 1;
  o.background = 1;
  Keys("a", 300);   // frames D, r, a in the first cell
  Keys("\r", 400);  // n in the second cell, then the key
  // The first cell spins from 0 to 375 ms and takes the "a" typed at 300; the second spins from
  // 375 to 500 ms and takes Enter. The frame counter carries over between them, so the second
  // starts at the fourth frame.
  EXPECT_EQ(Run("", o), "a");
  ASSERT_EQ(host.pictures.size(), 4u);  // one per pause; the keys were waiting at each read
  EXPECT_EQ(host.pictures[0].Char(kColumn, kRow), 'D');
  EXPECT_EQ(host.pictures[2].Char(kColumn, kRow), 'a');
  EXPECT_EQ(host.pictures[3].Char(kColumn + 1, kRow), 'n');
  // Drawing the field leaves the colour of its last cell in force, 15 for cell 5, so the spinner
  // in cell 2 shows that and not the 9 of its own position.
  EXPECT_EQ(host.pictures[3].Attr(kColumn + 1, kRow), 0x10 | 15);  // cell 5 of the gradient
  EXPECT_EQ(CellChar(m, kColumn + 1, kRow), ' ');
}

TEST_F(InputFieldTest, FullFieldSpinnerRunsInTheCellAfterTheField) {
  Options o;
  o.spinner = 1;
  o.style = 1;
  o.length = 3;
  Keys("abc");
  // The full field waits for one more key, and the gap until 1000 ms gives the spinner time to
  // show in column 13. The "d" then ends input and the cell is blank again.
  Keys("d", 1000);
  EXPECT_EQ(Run("", o), "abc");
  EXPECT_EQ(Text(kRow, kColumn, 4), "abc ");
  bool spun_after_field = false;
  for (const ScreenPicture& p : host.pictures) spun_after_field |= p.Char(kColumn + 3, kRow) != ' ';
  EXPECT_TRUE(spun_after_field);
}

TEST_F(InputFieldTest, UnknownSpinnerStyleShowsNothing) {
  Options o;
  o.spinner = 1;
  o.style = 4;
  EXPECT_EQ(Run("ok\r", o), "ok");
  // No time passes at all: an unknown style skips the pauses too, while typing works as usual.
  EXPECT_EQ(NowMs(), 0u);
  EXPECT_EQ(Text(kRow, kColumn, 6), "ok... ");
}

}  // namespace
