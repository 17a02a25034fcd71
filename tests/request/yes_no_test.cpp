/*
 * Checks the Yes/No control by feeding it keys and looking at its answer and at the cells it
 * draws. The control starts on Yes, Left and Right choose a word, and Enter gives the answer and
 * erases the pair. The table of key sequences covers the answers alone; the two tests after it
 * cover the colours while a key is awaited and the state of the row afterwards. Key sequences need
 * the s suffix, because arrow keys contain zero bytes.
 */
#include "request/yes_no.h"

#include <gtest/gtest.h>

#include <string>

#include "support/vorn_ask_fixture.h"

namespace {

using namespace std::string_literals;

constexpr int kColumn = 20, kRow = 12;

class YesNoTest : public VornAskTest {
 protected:
  bool Ask(std::string_view keys) {
    Keys(keys);
    // 13 on 5 colours the chosen word, 5 * 16 + 13 = 0x5D, and 8 is the attribute of the other
    // one.
    return AskYesNo(s, kColumn, kRow, 13, 5, 8);
  }
};

TEST_F(YesNoTest, Keys) {
  struct Case {
    const char* name;
    std::string keys;
    bool yes;
  };
  const Case cases[] = {
      {"enter at once", "\r", true},
      {"right", "\0M\r"s, false},
      {"right then left", "\0M\0K\r"s, true},
      {"left on yes keeps yes", "\0K\0K\r"s, true},
      {"right on no keeps no", "\0M\0M\r"s, false},
      {"capital M and K act as arrows", "M\r", false},
      {"capital K", "MK\r", true},
      {"lower case m is ignored", "m\r", true},
      {"lower case k is ignored", "Mk\r", false},
      {"up and down do nothing", "\0H\0P\r"s, true},
      {"up and down on no", "\0M\0H\0P\r"s, false},
      {"other keys are ignored", "\0Mnyq \t\x1b\b\r"s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh machine for each case, so no key or cursor position carries over from the one
    // before.
    Reset(0x03);
    EXPECT_EQ(Ask(c.keys), c.yes);
  }
}

TEST_F(YesNoTest, DrawsTheChosenWordInTheSelectedColours) {
  GotoXY(m, 1, kRow);
  WriteText(m, "Is it for a board? ");
  GotoXY(m, 60, kRow);
  WriteText(m, "leftover");
  Keys("\0M"s, 10);
  Keys("\r", 20);
  EXPECT_FALSE(AskYesNo(s, kColumn, kRow, 13, 5, 8));
  ASSERT_EQ(host.pictures.size(), 2u);  // one per key wait

  // The first picture precedes Right, with Yes still chosen; the second precedes Enter, with No
  // chosen.
  const ScreenPicture& yes = host.pictures[0];
  const ScreenPicture& no = host.pictures[1];
  struct Cell {
    int offset;
    char ch;
    uint8_t yes_attr, no_attr;
  };
  // The pair is seven cells wide, and the two blanks between the words never take the selected
  // colours.
  const Cell cells[] = {
      {0, 'Y', 0x5D, 0x08}, {1, 'e', 0x5D, 0x08}, {2, 's', 0x5D, 0x08}, {3, ' ', 0x08, 0x08},
      {4, ' ', 0x08, 0x08}, {5, 'N', 0x08, 0x5D}, {6, 'o', 0x08, 0x5D},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(yes.Char(kColumn + c.offset, kRow), uint8_t(c.ch));
    EXPECT_EQ(no.Char(kColumn + c.offset, kRow), uint8_t(c.ch));
    EXPECT_EQ(yes.Attr(kColumn + c.offset, kRow), c.yes_attr);
    EXPECT_EQ(no.Attr(kColumn + c.offset, kRow), c.no_attr);
  }
  EXPECT_EQ(yes.Char(60, kRow), ' ');  // the rest of the row was cleared
}

TEST_F(YesNoTest, EnterErasesThePairAndLeavesThePrompt) {
  GotoXY(m, 1, kRow);
  WriteText(m, "Is it for a board? ");
  // With a blue background current, an erase that used the current attribute would leave 0x1F &
  // 0x70 = 0x10 in the cells.
  SetTextAttr(m, 0x1F);
  EXPECT_TRUE(Ask("\0M\0K\r"s));
  EXPECT_EQ(Text(kRow, 1, 19), "Is it for a board? ");
  // Eight cells are blanked, columns 20 to 27, one more than the pair fills, and the cursor stops
  // just after them on 28.
  EXPECT_EQ(Text(kRow, kColumn, 8), "        ");
  for (int c = kColumn; c < kColumn + 8; ++c) EXPECT_EQ(CellAttr(m, c, kRow) & 0x70, 0) << c;
  EXPECT_EQ(WhereX(m), kColumn + 8);
  EXPECT_EQ(WhereY(m), kRow);
}

}  // namespace
