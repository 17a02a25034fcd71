/*
 * Checks the text console by writing through its calls and reading back characters, attributes and
 * the cursor from the machine's screen. Columns and rows count from 1 on a screen of 80 by 25, and
 * the cursor and current attribute carry over from one call to the next. Each test therefore
 * starts from a machine reset, which leaves attribute 0x07 and the cursor at the top left.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  Machine m;
  void SetUp() override { MachineReset(m); }

  // Collects characters only, without their attributes, so colours need a separate CellAttr check.
  // The column is counted from 1, as in GotoXY.
  std::string Row(int row, int column = 1, int length = 80) const {
    std::string out;
    for (int c = column; c < column + length; ++c) out += static_cast<char>(CellChar(m, c, row));
    return out;
  }
};

TEST_F(ConsoleTest, WritesInTheCurrentAttributeAndAdvances) {
  GotoXY(m, 3, 2);
  SetTextAttr(m, 0x1E);
  WriteText(m, "ab");
  EXPECT_EQ(Row(2, 3, 2), "ab");
  EXPECT_EQ(CellAttr(m, 3, 2), 0x1E);
  EXPECT_EQ(CellAttr(m, 5, 2), 0x07);
  EXPECT_EQ(WhereX(m), 5);
  EXPECT_EQ(WhereY(m), 2);
}

TEST_F(ConsoleTest, EveryByteIsAGlyph) {
  // The length is given because the string ends in a zero byte, which would otherwise cut it
  // short. All five bytes must take a cell each, leaving the cursor in column 6.
  WriteText(m, std::string("\r\n\b\a\0", 5));
  EXPECT_EQ(Row(1, 1, 5), std::string("\r\n\b\a\0", 5));
  EXPECT_EQ(WhereX(m), 6);
}

TEST_F(ConsoleTest, WrapsAfterColumn80) {
  GotoXY(m, 79, 4);
  // Starting at column 79, x and y fill the row and z lands in column 1 of row 5, which leaves the
  // cursor in column 2.
  WriteText(m, "xyz");
  EXPECT_EQ(Row(4, 79, 2), "xy");
  EXPECT_EQ(CellChar(m, 1, 5), 'z');
  EXPECT_EQ(WhereX(m), 2);
  EXPECT_EQ(WhereY(m), 5);
}

TEST_F(ConsoleTest, ScrollsAtTheBottomWithANewRowInTheCurrentColours) {
  GotoXY(m, 1, 1);
  WriteText(m, "first");
  GotoXY(m, 1, 25);
  WriteText(m, "last");
  GotoXY(m, 80, 25);
  SetTextAttr(m, 0x4F);
  // Filling the last cell scrolls at once, without waiting for another character. The '!' written
  // in row 25 is therefore found in row 24, and the cursor is already at the start of the new row.
  WriteChar(m, '!');
  EXPECT_EQ(Row(1, 1, 5), "     ");  // the top row went off the screen
  EXPECT_EQ(Row(24, 1, 4), "last");
  EXPECT_EQ(CellChar(m, 80, 24), '!');
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(CellAttr(m, 40, 25), 0x4F);
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 25);
}

TEST_F(ConsoleTest, LineEndGoesToTheNextRowAndScrollsAtTheBottom) {
  GotoXY(m, 30, 10);
  WriteLineEnd(m);
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 11);
  GotoXY(m, 1, 25);
  WriteText(m, "bottom");
  WriteLineEnd(m);
  EXPECT_EQ(Row(24, 1, 6), "bottom");
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 25);
}

TEST_F(ConsoleTest, ClrScrFillsWithTheCurrentColoursAndHomes) {
  WriteText(m, "junk");
  GotoXY(m, 40, 20);
  SetTextAttr(m, 0x2A);
  ClrScr(m);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(Row(row), std::string(80, ' '));
    EXPECT_EQ(CellAttr(m, 1, row), 0x2A);
    EXPECT_EQ(CellAttr(m, 80, row), 0x2A);
  }
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 1);
}

TEST_F(ConsoleTest, ClrEolClearsFromTheCursorAndLeavesIt) {
  // Full rows above and below the cleared one show that the clearing stops at column 80 and does
  // not run into row 6.
  for (int row = 4; row <= 6; ++row) {
    GotoXY(m, 1, row);
    WriteText(m, std::string(80, '#'));
  }
  GotoXY(m, 10, 5);
  SetTextAttr(m, 0x30);
  ClrEol(m);
  EXPECT_EQ(Row(5), std::string(9, '#') + std::string(71, ' '));
  EXPECT_EQ(CellAttr(m, 9, 5), 0x07);
  EXPECT_EQ(CellAttr(m, 10, 5), 0x30);
  EXPECT_EQ(CellAttr(m, 80, 5), 0x30);
  EXPECT_EQ(Row(4), std::string(80, '#'));
  EXPECT_EQ(Row(6), std::string(80, '#'));
  EXPECT_EQ(WhereX(m), 10);
  EXPECT_EQ(WhereY(m), 5);
}

TEST_F(ConsoleTest, GotoXYIgnoresPositionsOutsideTheScreen) {
  const std::pair<int, int> inside[] = {{1, 1}, {80, 1}, {1, 25}, {80, 25}, {41, 13}};
  for (auto [column, row] : inside) {
    GotoXY(m, column, row);
    EXPECT_EQ(WhereX(m), column);
    EXPECT_EQ(WhereY(m), row);
  }
  const std::pair<int, int> outside[] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, 5}, {300, 300}};
  for (auto [column, row] : outside) {
    // A known position is set again before each bad one, so a call that moved the cursor, or
    // clamped it to the edge, would show.
    GotoXY(m, 12, 7);
    GotoXY(m, column, row);
    EXPECT_EQ(WhereX(m), 12) << column << "," << row;
    EXPECT_EQ(WhereY(m), 7) << column << "," << row;
  }
}

// The attribute byte holds the foreground in bits 0 to 3, the background in bits 4 to 6 and
// blinking in bit 7. Setting colour 0x1E over 0x17 keeps background 0x10, takes 0x0E and adds
// 0x80, giving 0x9E. Setting background 0x0C over 0x1E uses only 4, giving 0x4E.
TEST_F(ConsoleTest, ColourSettersKeepTheOtherHalf) {
  struct Case {
    uint8_t attr;
    bool foreground;
    uint8_t colour;
    uint8_t expected;
  };
  const Case cases[] = {
      {0x17, true, 0x0E, 0x1E},  // foreground keeps the background
      {0x97, true, 0x0E, 0x1E},  // and drops a blink it was not asked for
      {0x17, true, 0x1E, 0x9E},  // above 15 adds blinking
      {0x17, true, 0x8C, 0x9C},  {0x1E, false, 0x04, 0x4E},  // background keeps the foreground
      {0x9E, false, 0x02, 0xAE},                             // and the blink
      {0x1E, false, 0x0C, 0x4E},                             // only its low three bits count
  };
  for (const Case& c : cases) {
    SetTextAttr(m, c.attr);
    if (c.foreground)
      TextColor(m, c.colour);
    else
      TextBackground(m, c.colour);
    EXPECT_EQ(TextAttr(m), c.expected) << std::hex << int(c.attr) << " " << int(c.colour);
  }
}

TEST_F(ConsoleTest, MonochromeTextLivesAtB000) {
  // The second argument is the video mode to start in. The reset to mode 3 further down must move
  // the text back to colour memory.
  MachineReset(m, 0x07);
  EXPECT_EQ(TextMemory(m), kMonoText);
  WriteChar(m, 'M');
  EXPECT_EQ(PeekByte(m, kMonoText), 'M');
  EXPECT_EQ(PeekByte(m, kColourText), 0);
  MachineReset(m, 0x03);
  EXPECT_EQ(TextMemory(m), kColourText);
}

}  // namespace
