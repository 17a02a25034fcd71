// vorn-ask from its start to Quit, as a user's terminal shows it.
#include <gtest/gtest.h>

#include "e2e/vorn_ask_support.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

// Compared with the whole screen row, so the spelling here has to stay that of the program.
constexpr std::string_view kJoke = "This program requires Microsft Windows '95";
constexpr std::string_view kCommand = "vorn-ask >override";

// Each shade is three bytes in UTF-8 and is searched for as a whole; single bytes would also match
// other box and block characters.
bool HoldsShade(const std::string& row) {
  for (std::string_view shade : {"░", "▒", "▓", "█"})
    if (row.find(shade) != std::string::npos) return true;
  return false;
}

// The start-up text, below the shell's line (the terminal scrolls when that
// is too near the bottom); only the command is typed.
void CheckStartUp(PtySession& s, int lines_above) {
  // The start-up text ends four rows below the shell's line, and 21 + 4 is row 25, the last one.
  // With 30 lines above, row 31 becomes 21.
  const int shell = std::min(lines_above + 1, 21);
  // This is the last line of the text, so once it shows, the rows above can be read without more
  // waiting.
  ASSERT_TRUE(PtyWaitForTextAt(s, shell + 4, 1, "Initializing...")) << Shown(s);
  EXPECT_EQ(Trimmed(PtyRowText(s, shell)), kShellCommand);
  EXPECT_EQ(Trimmed(PtyRowText(s, shell + 1)), kJoke);
  EXPECT_EQ(Trimmed(PtyRowText(s, shell + 2)), "");
  EXPECT_EQ(Trimmed(PtyRowText(s, shell + 3)), "C:\\>" + std::string(kCommand));
  ExpectForeground(s, shell + 1, 1, Cells(kJoke), 7);
  // The 4 stands for the prompt "C:\>" before the command.
  ExpectForeground(s, shell + 3, 1, 4 + Cells(kCommand), 7);
  ExpectForeground(s, shell + 4, 1, 15, 7);
  // Which rows went through which states is plain only when nothing scrolled.
  if (shell != lines_above + 1) return;

  std::vector<std::string> typed;
  for (const std::string& row : PtyRowHistory(s, shell + 3)) typed.push_back(Trimmed(row));
  // Before each letter settles, its place goes through the four shades. For k = 2 the states
  // looked for are "C:\>vo" followed by each shade in turn. Their presence is checked, not their
  // order.
  for (size_t k = 0; k < kCommand.size(); ++k) {
    for (std::string_view shade : {"░", "▒", "▓", "█"}) {
      std::string state = "C:\\>" + std::string(kCommand.substr(0, k)) + std::string(shade);
      EXPECT_NE(std::find(typed.begin(), typed.end(), state), typed.end())
          << "never showed " << state;
    }
  }
  // The joke and the last line must appear at once, so none of their states may hold a shade.
  for (int row : {shell + 1, shell + 4})
    for (const std::string& state : PtyRowHistory(s, row)) EXPECT_FALSE(HoldsShade(state)) << state;
}

void CheckMenuScreen(const PtySession& s, const MenuLayout& layout) {
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(PtyBackground(s, 25, c), 5) << "status row, column " << c;
  // Byte 35 is column 36 as long as the cells before it are one byte each, as blanks are.
  EXPECT_TRUE(PtyRowText(s, 25).substr(35).starts_with("I want a..."));
  ExpectForeground(s, 25, 36, 46, 13);
  // Item 1 highlighted: markers in dark grey around 4 n $ 1 in 15, 13, 5, 8.
  int c1 = layout.column[0], r1 = layout.row[0];
  // The eight cells are marker, blank, four label characters, blank, marker. They start two
  // columns left of the label, so in the horizontal menu they span columns 23 to 30. A negative
  // entry marks a blank, whose foreground cannot be seen.
  const int highlight[] = {8, -2, 15, 13, 5, 8, -2, 8};
  for (int i = 0; i < 8; ++i) {
    if (highlight[i] < 0) continue;
    EXPECT_EQ(PtyForeground(s, r1, c1 - 2 + i), highlight[i]) << "item 1, cell " << i;
  }
  for (int item = 2; item <= 4; ++item) {
    // Compares the first byte of the label with a whole cell, which works for a label that begins
    // with an ASCII character.
    EXPECT_EQ(PtyCellChar(s, layout.row[item - 1], layout.column[item - 1]),
              static_cast<char32_t>(kPlainLabels[item - 1][0]));
    ExpectForeground(s, layout.row[item - 1], layout.column[item - 1],
                     layout.column[item - 1] + Cells(kPlainLabels[item - 1]) - 1, 5);
  }
  int blocks = 0;
  for (int row = 3; row <= 14; ++row)
    blocks += HoldsShade(PtyRowText(s, row)) ||
              PtyRowText(s, row).find_first_of("▄▌▐▀■") != std::string::npos;
  EXPECT_GT(blocks, 0) << "no title picture on rows 3 to 14";
  EXPECT_EQ(PtyCellChar(s, 15, 1), U' ');
  EXPECT_FALSE(s.cursor_visible) << "the menu runs with the cursor hidden";
}

// Parameters of the SGR sequences in the output that pick a colour.
std::vector<int> ColourParameters(std::string_view out) {
  std::vector<int> found;
  for (size_t at = out.find("\x1b["); at != std::string_view::npos;
       at = out.find("\x1b[", at + 1)) {
    // A sequence that does not end in 'm' after its digits and semicolons, such as a cursor move,
    // sets no colour and is passed over.
    size_t end = out.find_first_not_of("0123456789;", at + 2);
    if (end == std::string_view::npos || out[end] != 'm') continue;
    std::string params(out.substr(at + 2, end - at - 2));
    // An empty parameter counts as 0, as terminals read it. For "1;31" the loop reads 1, which is
    // no colour, then 31, which is kept.
    for (size_t p = 0; p <= params.size();) {
      size_t semi = std::min(params.find(';', p), params.size());
      int n = semi > p ? std::stoi(params.substr(p, semi - p)) : 0;
      // 39 and 49 are left out because they return to the default colours. The parts of an
      // extended colour are tested one by one as well, so the result tells whether colour was
      // used, not how often.
      if ((n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 97) ||
          (n >= 100 && n <= 107))
        found.push_back(n);
      p = semi + 1;
    }
  }
  return found;
}

// The members after `keys` have defaults, so a case names them only as far as it needs.
struct QuitWay {
  const char* name;
  std::vector<std::string_view> keys;
  std::vector<std::string> env = {};
  int lines_above = 0;
  // The product itself, start-up pauses and all, whose start-up is then
  // checked too; otherwise the quick start, which is over too soon to look at.
  bool product = false;
};

class QuitFromTheMenu : public testing::TestWithParam<QuitWay> {};

TEST_P(QuitFromTheMenu, ShowsOnlyTheCreditsAndRestoresTheTerminal) {
  TempDir dir;
  PtySession s;
  TerminalSetup setup;
  setup.env = GetParam().env;
  setup.lines_above = GetParam().lines_above;
  if (GetParam().product) setup.binary = VORN_ASK_BINARY;
  ASSERT_TRUE(StartVornAsk(s, dir, setup));
  if (GetParam().product) {
    ASSERT_NO_FATAL_FAILURE(CheckStartUp(s, setup.lines_above));
  }
  MenuLayout layout;
  ASSERT_TRUE(WaitForMenu(s, layout)) << Shown(s);
  CheckMenuScreen(s, layout);

  // The keys go out without waiting between them; the wait below is for where they lead together.
  // Enter comes after it, so it cannot reach the menu while another item is highlighted.
  for (std::string_view key : GetParam().keys) PtySend(s, key);
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, layout, 4); })) << Shown(s);
  EXPECT_FALSE(ItemHighlighted(s, layout, 1));
  PtySend(s, kKeyEnter);
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 0");

  const std::vector<std::string> credits = {"Vorn-Ask v1.0", "", "font-Mirelun",
                                            "coding-Kelvorath"};
  // All 25 rows are compared, so any remains of the menu below the credits fail the test. An empty
  // row gives ExpectForeground no cells to look at.
  for (int row = 1; row <= 25; ++row) {
    std::string want = row <= 4 ? credits[row - 1] : "";
    EXPECT_EQ(Trimmed(PtyRowText(s, row)), want) << "row " << row;
    ExpectForeground(s, row, 1, Cells(want), 8);
  }
  ExpectTerminalRestored(s);
  EXPECT_TRUE(dir.Files().empty());
  EXPECT_FALSE(ColourParameters(s.transcript).empty());
  bool truecolour = std::find(GetParam().env.begin(), GetParam().env.end(),
                              "COLORTERM=truecolor") != GetParam().env.end();
  // "38;2;" begins a 24-bit foreground colour, and must appear when COLORTERM asks for it and be
  // absent otherwise.
  EXPECT_EQ(s.transcript.find("38;2;") != std::string::npos, truecolour);
}

// Left from item 1 has to wrap round to item 4, the same place three steps right lead to. The last
// case starts below 30 lines, so CheckStartUp leaves out its row histories there.
INSTANTIATE_TEST_SUITE_P(
    Keys, QuitFromTheMenu,
    testing::Values(QuitWay{"Left", {kKeyLeft}, {}, 0, true},
                    QuitWay{"RightThreeTimes", {kKeyRight, kKeyRight, kKeyRight}},
                    QuitWay{"UpInApplicationCursorMode", {"\x1bOA"}}, QuitWay{"LowerCaseK", {"k"}},
                    // Exact VGA colours; the harness reads back only those.
                    QuitWay{"LeftInTrueColour", {kKeyLeft}, {"COLORTERM=truecolor"}},
                    // Started on the bottom row: the start-up text scrolls the terminal.
                    QuitWay{"LeftFromTheBottomRow", {kKeyLeft}, {}, 30, true}),
    CaseName{});

TEST(NoColour, ShowsTheMenuAndTheCreditsWithoutAnyColour) {
  TempDir dir;
  PtySession s;
  TerminalSetup setup;
  setup.env = {"NO_COLOR=1"};
  MenuLayout layout;
  ASSERT_TRUE(StartAtMenu(s, dir, layout, setup)) << Shown(s);
  PtySend(s, kKeyLeft);
  // Works without colour because ItemHighlighted compares the markers and the label text, not the
  // colours.
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, layout, 4); })) << Shown(s);
  PtySend(s, kKeyEnter);
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 0");
  EXPECT_EQ(Trimmed(PtyRowText(s, 4)), "coding-Kelvorath");
  // Resets such as 0 and 39 are not collected, so they remain allowed.
  EXPECT_EQ(ColourParameters(s.transcript), std::vector<int>{});
  ExpectTerminalRestored(s);
}

// Keys from a file: nobody at the terminal to wait for.
TEST(SmallTerminal, IsRefusedWithAMessageAndLeftAsItWas) {
  TempDir dir;
  PtySession s;
  PtyOptions o;
  o.binary = VORN_ASK_BINARY;
  o.cwd = dir.path;
  // One row fewer than the 25 the program asks for.
  o.rows = 24;
  o.stdin_file = "/dev/null";
  ASSERT_TRUE(PtyStart(s, o));
  // No key is sent, so the program has to end by itself.
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 1");
  EXPECT_NE(PtyScreenText(s).find("80x25"), std::string::npos) << Shown(s);
  ExpectTerminalRestored(s);
}

}  // namespace
