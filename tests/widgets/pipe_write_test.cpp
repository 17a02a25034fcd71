#include "widgets/pipe_write.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "support/vorn_ask_fixture.h"

namespace {

class PipeWriteTest : public VornAskTest {};

struct PipeCase {
  std::string text;
  std::string row1, row2;  // what the screen shows afterwards
  uint8_t attr;            // the attribute in force afterwards (starting from 17h)
  int cursor_x, cursor_y;
  uint64_t paused_ms;  // typewriter time
};

// Every code of the table and the malformed ones, from light grey on blue at
// the top-left corner.
const PipeCase kCases[] = {
    {"|00x", "x", "", 0x10, 2, 1, 0},
    {"|01x", "x", "", 0x11, 2, 1, 0},
    {"|02x", "x", "", 0x12, 2, 1, 0},
    {"|03x", "x", "", 0x13, 2, 1, 0},
    {"|04x", "x", "", 0x14, 2, 1, 0},
    {"|05x", "x", "", 0x15, 2, 1, 0},
    {"|06x", "x", "", 0x16, 2, 1, 0},
    {"|07x", "x", "", 0x17, 2, 1, 0},
    {"|08x", "x", "", 0x18, 2, 1, 0},
    {"|09x", "x", "", 0x19, 2, 1, 0},
    {"|10x", "x", "", 0x1A, 2, 1, 0},
    {"|11x", "x", "", 0x1B, 2, 1, 0},
    {"|12x", "x", "", 0x1C, 2, 1, 0},
    {"|13x", "x", "", 0x1D, 2, 1, 0},
    {"|14x", "x", "", 0x1E, 2, 1, 0},
    {"|15x", "x", "", 0x1F, 2, 1, 0},
    {"|RCx", "x", "", 0x19, 2, 1, 0},
    {"|PCx", "x", "", 0x1A, 2, 1, 0},
    {"|SCx", "x", "", 0x1B, 2, 1, 0},
    {"|ICx", "x", "", 0x1C, 2, 1, 0},
    {"a|CRb", "a", "b", 0x17, 2, 2, 0},
    {"|CR", "", "", 0x17, 1, 2, 0},
    {"<|UH>", "<Kelvorath>", "", 0x17, 12, 1, 0},
    {"|B0x", "x", "", 0x07, 2, 1, 0},
    {"|B1x", "x", "", 0x17, 2, 1, 0},
    {"|B2x", "x", "", 0x27, 2, 1, 0},
    {"|B3x", "x", "", 0x37, 2, 1, 0},
    {"|B4x", "x", "", 0x47, 2, 1, 0},
    {"|B5x", "x", "", 0x57, 2, 1, 0},
    {"|B6x", "x", "", 0x67, 2, 1, 0},
    {"|B7x", "x", "", 0x77, 2, 1, 0},
    {"|BWab|BWc", "abc", "", 0x17, 4, 1, 1100},
    {"|13|B0", "", "", 0x0D, 1, 1, 0},
    {"|14|B4|RC", "", "", 0x49, 1, 1, 0},
    // Malformed and unknown codes drop the "|" and the two characters after it.
    {"", "", "", 0x17, 1, 1, 0},
    {"|", "", "", 0x17, 1, 1, 0},
    {"a|", "a", "", 0x17, 2, 1, 0},
    {"a|b", "a", "", 0x17, 2, 1, 0},
    {"|16x", "x", "", 0x17, 2, 1, 0},
    {"|99x", "x", "", 0x17, 2, 1, 0},
    {"|B8x", "x", "", 0x17, 2, 1, 0},
    {"|B9x", "x", "", 0x17, 2, 1, 0},
    {"|crx", "x", "", 0x17, 2, 1, 0},
    {"|rcx", "x", "", 0x17, 2, 1, 0},
    {"|uhx", "x", "", 0x17, 2, 1, 0},
    {"|bwxy", "xy", "", 0x17, 3, 1, 0},
    {"|Bwx", "x", "", 0x17, 2, 1, 0},
    {"|5xy", "y", "", 0x17, 2, 1, 0},
    {"|-1x", "x", "", 0x17, 2, 1, 0},
    {"| 7x", "x", "", 0x17, 2, 1, 0},
    {"||07", "7", "", 0x17, 2, 1, 0},
    {"a|0", "a", "", 0x17, 2, 1, 0},
};

TEST_F(PipeWriteTest, CodesTable) {
  for (const PipeCase& c : kCases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    Reset(0x03);
    SetTextAttr(m, 0x17);
    PipeWrite(s.screen, c.text);
    EXPECT_EQ(Trimmed(1), c.row1);
    EXPECT_EQ(Trimmed(2), c.row2);
    EXPECT_EQ(TextAttr(m), c.attr);
    EXPECT_EQ(WhereX(m), c.cursor_x);
    EXPECT_EQ(WhereY(m), c.cursor_y);
    EXPECT_EQ(NowMs(), c.paused_ms);
  }
}

TEST_F(PipeWriteTest, CharactersTakeTheColoursOfTheCodesBeforeThem) {
  SetTextAttr(m, 0x07);
  PipeWrite(s.screen, "a|12b|B3c|UH");
  EXPECT_EQ(CellAttr(m, 1, 1), 0x07);
  EXPECT_EQ(CellAttr(m, 2, 1), 0x0C);
  EXPECT_EQ(CellAttr(m, 3, 1), 0x3C);
  for (int column = 4; column < 4 + 9; ++column) EXPECT_EQ(CellAttr(m, column, 1), 0x3C);
}

TEST_F(PipeWriteTest, ColoursStayInForceForTheNextCall) {
  PipeWrite(s.screen, "|13|B0");
  PipeWrite(s.screen, "x");
  EXPECT_EQ(CellAttr(m, 1, 1), 0x0D);
  PipeWrite(s.screen, "|B6");
  PipeWrite(s.screen, "y");
  EXPECT_EQ(CellAttr(m, 2, 1), 0x6D);
}

TEST_F(PipeWriteTest, TypewriterFlagStartsOffInEveryCall) {
  PipeWrite(s.screen, "|BWa");
  EXPECT_EQ(NowMs(), 550u);
  PipeWrite(s.screen, "bc");
  EXPECT_EQ(NowMs(), 550u);
  EXPECT_EQ(Text(1, 1, 3), "abc");
}

TEST_F(PipeWriteTest, TypewriterAnimatesOnlyDisplayedCharacters) {
  struct Case {
    std::string text;
    uint64_t paused_ms;
  };
  const Case cases[] = {
      {"|BWab|BW|CRc", 1100},  // neither the line end nor the letter after the switch
      {"|BW |BW", 550},        // a blank is animated like any character
      {"|BWa|UH|BW", 550},     // the handle is written at once
      {"|BW|07|B1|CR|BW", 0},  // codes alone take no time
      {"|BWabc", 1650},        // never switched off: animated to the end
      {"|BW|BW|BWxy", 1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Reset(0x03);
    PipeWrite(s.screen, c.text);
    EXPECT_EQ(NowMs(), c.paused_ms);
  }
}

TEST_F(PipeWriteTest, TypewriterBuildsTheCellThroughTheShades) {
  GotoXY(m, 10, 5);
  SetTextAttr(m, 0x1E);
  PipeWrite(s.screen, "|BWx");
  // One picture per pause: before it, the cell as the step left it.
  const uint64_t at_ms[] = {0, 100, 250, 350, 450};
  const std::string_view shown = " ░▒▓█"_cp437;
  ASSERT_EQ(host.pictures.size(), std::size(at_ms));
  for (size_t i = 0; i < std::size(at_ms); ++i) {
    SCOPED_TRACE(i);
    const ScreenPicture& p = host.pictures[i];
    EXPECT_EQ(p.at_ns, at_ms[i] * kMs);
    EXPECT_EQ(p.Char(10, 5), static_cast<uint8_t>(shown[i]));
    if (i > 0) {
      EXPECT_EQ(p.Attr(10, 5), 0x18);  // dark grey on the background in force
      EXPECT_EQ(p.Char(11, 5), ' ');   // nothing spills into the next cell
    }
  }
  EXPECT_EQ(CellChar(m, 10, 5), 'x');
  EXPECT_EQ(CellAttr(m, 10, 5), 0x1E);
  EXPECT_EQ(TextAttr(m), 0x1E);
  EXPECT_EQ(WhereX(m), 11);
  EXPECT_EQ(WhereY(m), 5);
  EXPECT_EQ(NowMs(), 550u);
}

TEST_F(PipeWriteTest, TypewriterAtTheRightEdgeKeepsTheCharacterInItsCell) {
  struct Case {
    int row;
    int char_row;  // where the character ends up: the bottom row scrolls
  };
  for (Case c : {Case{3, 3}, Case{25, 24}}) {
    SCOPED_TRACE(c.row);
    Reset(0x03);
    GotoXY(m, 79, c.row);
    PipeWrite(s.screen, "|BWxy");
    EXPECT_EQ(CellChar(m, 79, c.char_row), 'x');
    EXPECT_EQ(CellChar(m, 80, c.char_row), 'y');
    EXPECT_EQ(CellAttr(m, 80, c.char_row), 0x07);
    EXPECT_EQ(CellChar(m, 1, c.char_row + 1), ' ');  // no shade left behind
    EXPECT_EQ(WhereX(m), 1);
    EXPECT_EQ(WhereY(m), c.char_row + 1);
    EXPECT_EQ(NowMs(), 1100u);
  }
}

TEST_F(PipeWriteTest, TextIsCutAfter255Characters) {
  PipeWrite(s.screen, std::string(300, 'a'));
  // 255 characters: three full rows and 15 more.
  EXPECT_EQ(WhereX(m), 16);
  EXPECT_EQ(WhereY(m), 4);
  EXPECT_EQ(Text(4, 1, 16), std::string(15, 'a') + " ");
}

TEST_F(PipeWriteTest, WrapsAndScrollsAsTheConsoleDoes) {
  GotoXY(m, 78, 25);
  PipeWrite(s.screen, "top|CRabcd");
  EXPECT_EQ(Text(23, 78, 3), "top");
  EXPECT_EQ(Text(25, 1, 4), "abcd");
  EXPECT_EQ(WhereY(m), 25);
}

}  // namespace
