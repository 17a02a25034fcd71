/*
 * Runs the menu on a simulated machine with scripted keys, in its horizontal and vertical layouts.
 * A test tries random seeds until SetupMenu rolls the layout it wants, lets DrawMenuScreen paint
 * it, and then calls HighlightItem and PlainItem directly or types keys for RunMenu. RequestKind
 * carries the current item (1..4) between these calls, so it must be set before an item is drawn
 * by hand. Results are read back from the screen, with columns and rows counted from 1.
 */
#include "request/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "request/title_picture.h"
#include "support/named_case.h"
#include "support/vorn_ask_fixture.h"

namespace {

using named_case::PrintTo;

constexpr uint8_t kHorizontalColumns[4] = {25, 35, 46, 55};
const char* const kPlainLabels[4] = {"Ansi", "Loader", "Vga", "Quit"};

class MenuTest : public VornAskTest {
 protected:
  // Sets the menu up with the first seed that rolls the wanted layout.
  void SetupLayout(bool horizontal) {
    // There is no upper bound: the loop ends at the first seed whose roll has the right parity,
    // odd for horizontal and even for vertical.
    for (uint32_t seed = 0;; ++seed) {
      m.rand_seed = seed;
      SetupMenu(s);
      if ((s.LayoutRoll % 2 == 1) == horizontal) return;
    }
  }

  void ShowMenu(bool horizontal) {
    SetupLayout(horizontal);
    DrawMenuScreen(s);
  }

  // Item n (1..4) is drawn highlighted: the markers two cells either side.
  bool Highlighted(int n) const {
    const DialogItem& item = s.MenuItems[n - 1];
    // 157 is the yen sign in code page 437. For Ansi at column 25 the markers are at 25 - 2 = 23
    // and 25 + 4 + 1 = 30, and both must be there.
    return CellChar(m, item.Column - 2, item.Row) == 157 &&
           CellChar(m, item.Column + static_cast<int>(std::string(kPlainLabels[n - 1]).size()) + 1,
                    item.Row) == 157;
  }

  int HighlightedItem() const {
    int found = 0;
    for (int n = 1; n <= 4; ++n)
      if (Highlighted(n)) {
        EXPECT_EQ(found, 0) << "items " << found << " and " << n << " both highlighted";
        found = n;
      }
    return found;
  }
};

TEST_F(MenuTest, RollPicksTheLayoutThreeTimesInFive) {
  int horizontal = 0;
  int rolls[6] = {};
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    m.rand_seed = seed * 7919u;
    // Starts from a kind other than 1, so the check below proves that SetupMenu itself sets it
    // back to the first item.
    s.RequestKind = 3;
    SetupMenu(s);
    ASSERT_GE(s.LayoutRoll, 1);
    ASSERT_LE(s.LayoutRoll, 5);
    ++rolls[s.LayoutRoll];
    EXPECT_EQ(s.RequestKind, 1);
    bool odd = s.LayoutRoll % 2 == 1;
    horizontal += odd;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s.MenuItems[i].Column, odd ? kHorizontalColumns[i] : 40);
      EXPECT_EQ(s.MenuItems[i].Row, odd ? 19 : 18 + i);
    }
  }
  // Over 2000 seeds a fair roll gives about 400 of each value and, with three odd values, about
  // 1200 horizontal layouts; the limits leave room for chance.
  for (int roll = 1; roll <= 5; ++roll) EXPECT_GT(rolls[roll], 300) << "roll " << roll;
  EXPECT_GT(horizontal, 1100);
  EXPECT_LT(horizontal, 1300);
}

class MenuScreen : public MenuTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MenuScreen, DrawsPictureLabelsAndStatusRow) {
  ShowMenu(GetParam());
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(CellChar(m, col, 1), ' ');
    EXPECT_EQ(CellChar(m, col, 2), ' ');
  }
  for (int i = 0; i < 960; ++i) {
    // The picture is 12 rows of 80 cells placed from row 3: i = 0 lands on column 1, row 3 and i =
    // 959 on column 80, row 14.
    int col = i % 80 + 1, row = i / 80 + 3;
    ASSERT_EQ(CellChar(m, col, row), TitlePicture[i].character) << col << "," << row;
    // Bit 7 of the picture's attribute, the blink bit in text mode, is not expected on the screen.
    ASSERT_EQ(CellAttr(m, col, row), TitlePicture[i].attribute & 0x7F) << col << "," << row;
  }
  EXPECT_EQ(Text(15), std::string(80, ' '));
  EXPECT_EQ(CellAttr(m, 1, 15), 0x05);

  for (int i = 0; i < 4; ++i) {
    const DialogItem& item = s.MenuItems[i];
    std::string label = kPlainLabels[i];
    EXPECT_EQ(Text(item.Row, item.Column, static_cast<int>(label.size())), label);
    for (size_t k = 0; k < label.size(); ++k)
      EXPECT_EQ(CellAttr(m, item.Column + static_cast<int>(k), item.Row), 0x05);
  }
  EXPECT_EQ(HighlightedItem(), 0);

  EXPECT_EQ(Text(25), std::string(35, ' ') + "I want a..." + std::string(34, ' '));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(CellAttr(m, col, 25) >> 4, 5) << col;
  EXPECT_EQ(CellAttr(m, 36, 25), 0x5D);
  // The bar's background must not stay in the current attribute, or later text would be written on
  // it.
  EXPECT_EQ(TextAttr(m) >> 4, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MenuScreen, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Horizontal" : "Vertical"; });

struct HighlightCase {
  int item;
  std::string_view shown;        // from two cells left of the label
  std::vector<uint8_t> colours;  // foreground of each of those cells
};

// Each row needs one colour per byte of its text, because the test indexes the colours up to the
// text's length.
const HighlightCase kHighlights[] = {
    {1, "¥ 4n$1 ¥"_cp437, {8, 8, 15, 13, 5, 8, 8, 8}},
    {2, "¥ £0åD3R ¥"_cp437, {8, 8, 15, 13, 5, 5, 8, 8, 8, 8}},
    {3, "¥ vGA ¥"_cp437, {8, 8, 15, 13, 5, 8, 8}},
    {4, "¥ Qúï┼ ¥"_cp437, {8, 8, 15, 13, 5, 8, 8, 8}},
};

TEST_F(MenuTest, HighlightAndPlainCoverEachOther) {
  ShowMenu(true);
  for (const HighlightCase& c : kHighlights) {
    const DialogItem& item = s.MenuItems[c.item - 1];
    int width = static_cast<int>(c.shown.size());
    s.RequestKind = static_cast<uint8_t>(c.item);
    HighlightItem(s);
    EXPECT_EQ(Text(item.Row, item.Column - 2, width), c.shown) << "item " << c.item;
    for (int k = 0; k < width; ++k)
      EXPECT_EQ(CellAttr(m, item.Column - 2 + k, item.Row), c.colours[k])
          << "item " << c.item << " cell " << k;
    EXPECT_EQ(HighlightedItem(), c.item);
    // PlainItem has to blank the marker cells too, not just respell the label.
    PlainItem(s);
    EXPECT_EQ(Text(item.Row, item.Column - 2, width),
              "  " + std::string(kPlainLabels[c.item - 1]) + "  ");
    EXPECT_EQ(HighlightedItem(), 0);
  }
}

TEST_F(MenuTest, HighlightedFirstItemLeavesTheSecondAlone) {
  ShowMenu(true);
  s.RequestKind = 1;
  HighlightItem(s);
  // The 16 cells are columns 21 to 36: the first item's right marker is at 30 and Loader starts at
  // 35, so the blanks between them must survive.
  EXPECT_EQ(Text(19, 21, 16), "  ¥ 4n$1 ¥    Lo"_cp437);
}

// The menu's item number indexes its tables; one outside 1..4 is the run
// time's range check error, never a read outside them.
TEST_F(MenuTest, AnItemOutsideTheMenuIsARangeError) {
  for (uint8_t kind : {0, 5, 255}) {
    ShowMenu(true);
    s.RequestKind = kind;
    EXPECT_EQ(HaltCode([&] { HighlightItem(s); }), 201) << int(kind);
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += Text(row) + "\n";
    EXPECT_NE(screen.find("Runtime error 201 at"), std::string::npos) << screen;
  }
}

// Arrow keys arrive as two bytes, a zero and then a scan code, so these strings are built with an
// explicit length; a plain literal would end at the zero.
struct KeyCase {
  const char* name;
  std::string keys;
  int item;  // highlighted when the keys run out
};

// The highlight starts on item 1 and wraps at both ends. For kKh it goes 1 to 4, 4 to 3, 3 to 2;
// for mMpP it goes through 2, 3 and 4 back to 1.
const KeyCase kKeyCases[] = {
    {"NoKey", "", 1},
    {"RightArrow", std::string("\0M", 2), 2},
    {"DownArrow", std::string("\0P", 2), 2},
    {"LeftArrowWraps", std::string("\0K", 2), 4},
    {"UpArrowWraps", std::string("\0H", 2), 4},
    {"RightWrapsBack", std::string("\0M\0M\0M\0M", 8), 1},
    {"LeftThenRight", std::string("\0K\0M\0M", 6), 2},
    {"LettersNext", "mMpP", 1},
    {"LettersPrevious", "kKh", 2},
    {"LetterH", "H", 4},
    {"Escape", std::string("\0M\x1B\x1B", 4), 2},
    {"OthersIgnored", std::string("aqz \t\0G\0;\0S\x08", 12), 1},
};

class MenuKeys : public MenuTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeys, MoveTheHighlight) {
  const KeyCase& c = GetParam();
  for (bool horizontal : {true, false}) {
    Reset(0x03);
    ShowMenu(horizontal);
    Keys(c.keys);
    EXPECT_EQ(HaltCode([&] { RunMenu(s); }), 255);
    EXPECT_EQ(s.RequestKind, c.item);
    EXPECT_EQ(HighlightedItem(), c.item);
    EXPECT_FALSE(CursorVisible(m));
    EXPECT_EQ(Text(25, 36, 11), "I want a...");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MenuKeys, ::testing::ValuesIn(kKeyCases), CaseName{});

TEST_F(MenuTest, EnterOnQuitReturnsWithItemPlain) {
  ShowMenu(false);
  // Up from item 1 wraps to Quit, then Enter picks it. The -1 shows that RunMenu returned by
  // itself instead of halting.
  Keys(std::string("\0H\r", 3));
  EXPECT_EQ(HaltCode([&] { RunMenu(s); }), -1);
  EXPECT_TRUE(s.QuitChosen);
  EXPECT_EQ(s.RequestKind, 4);
  EXPECT_EQ(HighlightedItem(), 0);
  EXPECT_EQ(Text(25), std::string(35, ' ') + "I want a..." + std::string(34, ' '));
}

struct EnterCase {
  std::string keys;
  int kind;
  int column;
  std::string message;
};

// Messages are centred on the 80 columns: 24 characters leave 56 blanks, 28 on each side, so the
// text starts at column 29. With 15 characters the odd blank goes to the right, giving column 33.
const EnterCase kEnterCases[] = {
    {"\r", 1, 33, "I want an ANSi!"},
    {std::string("\0M\r", 3), 2, 33, "I want a Loader!"},
    {std::string("\0K\0K\r", 5), 3, 29, "I want uh perdy picture!"},
};

TEST_F(MenuTest, EnterOnAKindAnnouncesItAndStartsTheRequest) {
  for (const EnterCase& c : kEnterCases) {
    Reset(0x03);
    ShowMenu(true);
    Keys(c.keys);
    // The interview waits for the alias; with no key left the run ends.
    EXPECT_EQ(HaltCode([&] { RunMenu(s); }), 255);
    EXPECT_EQ(s.RequestKind, c.kind);
    std::string row(80, ' ');
    // Comparing the entire row also proves that the earlier prompt at column 36 is gone.
    row.replace(c.column - 1, c.message.size(), c.message);
    EXPECT_EQ(Text(25), row) << c.message;
    EXPECT_EQ(CellAttr(m, c.column, 25), 0x5D);
    EXPECT_EQ(CellAttr(m, 80, 25) >> 4, 5);
    EXPECT_EQ(Text(12, 1, 12), "Your Alias: ") << c.message;
  }
}

}  // namespace
