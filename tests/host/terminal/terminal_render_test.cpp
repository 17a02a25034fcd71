#include "host/terminal/terminal_render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/terminal/terminal_vterm.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

// ANSI numbers its colours red 1, green 2, blue 4; DOS blue 1, green 2, red 4.
int AnsiColour(int dos) { return (dos & 1) << 2 | (dos & 2) | (dos & 4) >> 2; }

// The colour the VGA's default palette gives a text colour, as its DAC shows it.
uint32_t VgaRgb(int colour) {
  static const Machine vga = [] {
    Machine m;
    DacLoadDefault(m);
    return m;
  }();
  return vga.vga.dac_rgb[colour];
}

void SetCursorShape(Machine& m, uint16_t cx) {
  Registers r;
  r.ax = 0x0100;
  r.cx = cx;
  Intr(m, 0x10, r);
}

std::string Update(TermView& v, const Machine& m) {
  std::string out;
  ViewUpdate(v, m, out);
  return out;
}

// The bytes of each SGR sequence in `out`, e.g. {"0;37;40", "97"}.
std::vector<std::string> PenCodes(const std::string& out) {
  std::vector<std::string> codes;
  for (size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
    size_t end = out.find_first_not_of("0123456789;", i + 2);
    if (end != std::string::npos && out[end] == 'm')
      codes.push_back(out.substr(i + 2, end - i - 2));
  }
  return codes;
}

// Walks the output as a terminal would: escape sequences, the moves CR, LF
// and BS, and content. Fails on a content byte that a terminal would take as
// a control code, in either character set.
void ExpectNoControlsInContent(const std::string& out, TermCharset charset) {
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B) {
      ASSERT_LT(i + 1, out.size());
      ASSERT_EQ(out[i + 1], '[') << "at " << i;
      size_t end = out.find_first_not_of("0123456789;?", i + 2);
      ASSERT_NE(end, std::string::npos);
      ASSERT_NE(std::string("ABCDHJmhl").find(out[end]), std::string::npos)
          << out.substr(i, end - i + 1);
      i = end;
    } else if (b == '\r' || b == '\n' || b == '\b') {
      continue;
    } else {
      ASSERT_GE(b, 32) << "control byte " << int(b) << " at " << i;
      ASSERT_NE(b, 127);
      if (charset == TermCharset::Cp437) {
        ASSERT_NE(b, 155);
      }
      if (charset == TermCharset::Utf8 && b == 0xC2 && i + 1 < out.size()) {
        unsigned char next = static_cast<unsigned char>(out[i + 1]);
        ASSERT_FALSE(next >= 0x80 && next <= 0x9F) << "C1 control in UTF-8 at " << i;
      }
    }
  }
}

struct Config {
  const char* name;
  TermCharset charset;
  TermColours colours;
  int rows, columns;
  int start_row;  // 0-based terminal row where the shell left the cursor
};
// A machine, a view of it and a libvterm terminal fed with what the view sends.
struct Rig {
  Config config;
  Machine m;
  TermView view;
  VtTerminal vt;
  std::string sent;

  explicit Rig(const Config& c) : config(c), vt(c.rows, c.columns) {
    MachineReset(m, c.colours == TermColours::Mono ? 0x07 : 0x03);
    view = ViewStart(c.charset, c.colours, c.rows);
    for (int i = 0; i < c.start_row; ++i) vt.Feed("$ shell line " + std::to_string(i) + "\r\n");
  }

  void Show(std::string bytes) {
    sent += bytes;
    vt.Feed(config.charset == TermCharset::Cp437 ? Cp437OutputAsUtf8(bytes) : bytes);
  }
  std::string Update() {
    std::string out = ::Update(view, m);
    Show(out);
    return out;
  }

  // The terminal row (0-based) that shows screen row 1.
  int Origin() const { return view.anchored ? 0 : config.start_row - vt.lines_scrolled_out; }

  char32_t Glyph(uint8_t ch) const {
    if (ch == 0) return U' ';
    if (config.charset == TermCharset::Utf8 || (ch >= 32 && ch != 127 && ch != 155))
      return kCp437ToUnicode[ch];
    return 0;  // a stand-in: any printable glyph will do
  }

  // Compares every screen cell the terminal can show with text memory.
  void ExpectScreenShown() {
    int origin = Origin();
    for (int row = 1; row <= kTextRows; ++row) {
      int vt_row = origin + row - 1;
      for (int column = 1; column <= kTextColumns; ++column) {
        uint8_t ch = CellChar(m, column, row), attr = CellAttr(m, column, row);
        if (vt_row >= config.rows) {
          // Below the terminal's bottom only cells never drawn may lie.
          ASSERT_TRUE(ch == ' ' && attr == 0x07) << "row " << row << " is not on the terminal";
          continue;
        }
        ExpectCell(vt.Cell(vt_row, column - 1), ch, attr, row, column);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
    bool visible = CursorVisible(m);
    ASSERT_EQ(vt.cursor_visible, visible);
    if (visible) {
      VTermPos pos = vt.Cursor();
      ASSERT_EQ(pos.row, origin + WhereY(m) - 1);
      ASSERT_EQ(pos.col, WhereX(m) - 1);
    }
  }

  void ExpectCell(const VTermScreenCell& cell, uint8_t ch, uint8_t attr, int row, int column) {
    SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row) + " char " +
                 std::to_string(ch) + " attr " + std::to_string(attr));
    char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    char32_t want = Glyph(ch);
    if (want)
      ASSERT_EQ(uint32_t(shown), uint32_t(want));
    else
      ASSERT_TRUE(shown > U' ' && shown != 0x7F && (shown < 0x80 || shown > 0x9F));
    // A blank cell that the floating screen never drew shows the terminal's
    // own colours.
    bool untouched_blank =
        !view.anchored && ch == ' ' && attr == 0x07 && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    if (untouched_blank) return;
    ASSERT_EQ(bool(cell.attrs.blink), bool(attr & 0x80));
    if (config.colours == TermColours::Mono) {
      ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
      ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
      ASSERT_EQ(bool(cell.attrs.bold), bool(attr & 0x08));
      ASSERT_EQ(bool(cell.attrs.reverse), (attr & 0x70) != 0);
      ASSERT_EQ(cell.attrs.underline != 0, (attr & 0x77) == 1);
      return;
    }
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    if (config.colours == TermColours::TrueColour) {
      ASSERT_TRUE(VTERM_COLOR_IS_RGB(&cell.fg));
      ASSERT_TRUE(VTERM_COLOR_IS_RGB(&cell.bg));
      uint32_t f = cell.fg.rgb.red << 16 | cell.fg.rgb.green << 8 | cell.fg.rgb.blue;
      uint32_t b = cell.bg.rgb.red << 16 | cell.bg.rgb.green << 8 | cell.bg.rgb.blue;
      ASSERT_EQ(f, VgaRgb(fg));
      ASSERT_EQ(b, VgaRgb(bg));
      return;
    }
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
    int bright = config.charset == TermCharset::Cp437 ? (cell.attrs.bold ? 8 : 0) : 0;
    ASSERT_EQ(cell.fg.indexed.idx + bright, AnsiColour(fg & 7) + (fg & 8));
    ASSERT_EQ(cell.bg.indexed.idx, AnsiColour(bg));
    if (config.charset == TermCharset::Utf8) {
      ASSERT_FALSE(cell.attrs.bold);
    }
  }
};

class RenderedScreen : public testing::TestWithParam<Config> {};

// Random programs: text with every byte and attribute, clears, line ends that
// scroll, cursor moves and shapes, single pokes. After each step the terminal
// must show exactly text memory, first on the floating screen and, after the
// first clear, at the top left.
TEST_P(RenderedScreen, TerminalShowsTextMemoryAfterRandomChanges) {
  Rig rig(GetParam());
  std::mt19937 rng(1234);
  for (int step = 0; step < 400; ++step) {
    int op = rng() % 100;
    // Keep the first clear away for a while, so the floating screen is tried.
    if (op < 6 && step < 60) op = 50;
    if (op < 6) {
      SetTextAttr(rig.m, static_cast<uint8_t>(rng()));
      ClrScr(rig.m);
    } else if (op < 12) {
      for (int n = rng() % 30; n > 0; --n) WriteLineEnd(rig.m);
    } else if (op < 20) {
      SetCursorShape(rig.m, rng() % 2 ? 0x2000 : 0x0607);
    } else if (op < 30) {
      GotoXY(rig.m, 1 + rng() % 80, 1 + rng() % (step < 60 ? 8 : 25));
      ClrEol(rig.m);
    } else if (op < 40) {
      int i = rng() % 2000;
      MemoryAt(rig.m, TextMemory(rig.m))[2 * i + rng() % 2] = static_cast<uint8_t>(rng());
    } else {
      GotoXY(rig.m, 1 + rng() % 80, 1 + rng() % (step < 60 ? 8 : 25));
      SetTextAttr(rig.m, static_cast<uint8_t>(rng()));
      std::string text;
      for (int n = 1 + rng() % 120; n > 0; --n) text += static_cast<char>(rng());
      WriteText(rig.m, text);
    }
    std::string out = rig.Update();
    SCOPED_TRACE("step " + std::to_string(step));
    ExpectNoControlsInContent(out, rig.config.charset);
    rig.ExpectScreenShown();
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(rig.view.anchored);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, RenderedScreen,
    testing::Values(
        Config{"Utf8_16colours_80x25", TermCharset::Utf8, TermColours::Ansi16, 25, 80, 0},
        Config{"Utf8_16colours_wide", TermCharset::Utf8, TermColours::Ansi16, 40, 132, 30},
        Config{"Utf8_truecolour", TermCharset::Utf8, TermColours::TrueColour, 30, 90, 12},
        Config{"Utf8_mono", TermCharset::Utf8, TermColours::Mono, 25, 80, 24},
        Config{"Cp437_16colours", TermCharset::Cp437, TermColours::Ansi16, 25, 80, 20},
        Config{"Cp437_mono", TermCharset::Cp437, TermColours::Mono, 26, 81, 3}),
    CaseName{});

const Config kPlain{"plain", TermCharset::Utf8, TermColours::Ansi16, 25, 80, 0};

// Sets up an anchored screen, all drawn, with the cursor hidden.
void DrawAnchored(Rig& rig, uint8_t attr) {
  SetTextAttr(rig.m, attr);
  ClrScr(rig.m);
  SetCursorShape(rig.m, 0x2000);
  rig.Update();
}

TEST(ChangedCells, NothingChangedSendsNothing) {
  Rig rig(kPlain);
  DrawAnchored(rig, 0x1E);
  EXPECT_EQ(rig.Update(), "");
}

struct CellChange {
  const char* name;
  int column, row;
  uint8_t ch, attr;
  std::string bytes;  // what the terminal gets
};
class OneCell : public testing::TestWithParam<CellChange> {};

// After a blue screen with yellow text was shown, one cell changes.
TEST_P(OneCell, SendsOnlyThatCell) {
  const CellChange& c = GetParam();
  Rig rig(kPlain);
  DrawAnchored(rig, 0x1E);
  uint8_t* cell = MemoryAt(rig.m, TextMemory(rig.m)) + 2 * ((c.row - 1) * 80 + c.column - 1);
  cell[0] = c.ch;
  cell[1] = c.attr;
  EXPECT_EQ(rig.Update(), c.bytes);
  rig.ExpectScreenShown();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneCell,
    testing::Values(CellChange{"character", 40, 12, 'X', 0x1E, "\x1b[12;40HX"},
                    CellChange{"foreground", 40, 12, ' ', 0x1C, "\x1b[12;40H\x1b[91m "},
                    CellChange{"background", 1, 12, ' ', 0x4E, "\x1b[12H\x1b[41m "},
                    CellChange{"blink", 1, 1, ' ', 0x9E, "\x1b[H\x1b[5m "},
                    CellChange{"everything", 79, 12, 219, 0xF0, "\x1b[12;79H\x1b[30;47;5m\u2588"},
                    CellChange{"on the cursor's row", 80, 25, '!', 0x1E, "\r\x1b[79C!"}));

TEST(ChangedCells, CursorTakesTheShortestWay) {
  Rig rig(kPlain);
  DrawAnchored(rig, 0x07);
  SetCursorShape(rig.m, 0x0607);
  struct Step {
    int column, row;
    std::string bytes;
  };
  const Step steps[] = {{1, 25, "\x1b[24B"}, {3, 25, "\x1b[2C"},    {2, 25, "\b"},
                        {1, 25, "\r"},       {10, 25, "\x1b[9C"},   {1, 24, "\x1b[A\r"},
                        {1, 25, "\r\n"},     {70, 3, "\x1b[3;70H"}, {70, 2, "\x1b[A"},
                        {1, 1, "\x1b[H"}};
  // from where the repaint ended (row 25, column unknown) to the top left
  EXPECT_EQ(rig.Update(), "\x1b[?25h\x1b[H");
  for (const Step& s : steps) {
    GotoXY(rig.m, s.column, s.row);
    EXPECT_EQ(rig.Update(), s.bytes) << s.column << "," << s.row;
  }
  // a typed character: the glyph only, the cursor follows by itself
  GotoXY(rig.m, 5, 5);
  rig.Update();
  WriteChar(rig.m, 'a');
  EXPECT_EQ(rig.Update(), "a");
}

TEST(ChangedCells, FullRepaintIsOneSgrPerColourRun) {
  Rig rig(kPlain);
  SetTextAttr(rig.m, 0x07);
  ClrScr(rig.m);
  WriteText(rig.m, std::string(80, 'a'));
  SetTextAttr(rig.m, 0x1F);
  WriteText(rig.m, std::string(80, 'b'));
  std::string out = rig.Update();
  // grey on black up to row 1's end; bright white on blue for row 2; grey on black from row 3
  EXPECT_EQ(PenCodes(out), (std::vector<std::string>{"0", "37;40", "97;44", "37;40"}));
  rig.ExpectScreenShown();
}

struct PenCase {
  const char* name;
  TermCharset charset;
  TermColours colours;
  std::vector<uint8_t> attrs;  // of consecutive cells
  std::vector<std::string> codes;
};
class PenChanges : public testing::TestWithParam<PenCase> {};

// Consecutive cells on the floating screen (whose pen starts unknown): an
// SGR sequence only where the pen changes, holding only what changes.
TEST_P(PenChanges, OnlyWhatChanges) {
  const PenCase& c = GetParam();
  Rig rig({c.name, c.charset, c.colours, 25, 80, 0});
  for (uint8_t attr : c.attrs) {
    SetTextAttr(rig.m, attr);
    WriteChar(rig.m, 'x');
  }
  EXPECT_EQ(PenCodes(rig.Update()), c.codes);
  rig.ExpectScreenShown();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PenChanges,
    testing::Values(PenCase{"utf8",
                            TermCharset::Utf8,
                            TermColours::Ansi16,
                            {0x07, 0x07, 0x0F, 0x1F, 0x9F, 0x1F, 0x17, 0x71},
                            {"0;37;40", "97", "44", "5", "25", "37", "34;47"}},
                    // bright foregrounds by bold, and 0 to switch bold or blink off
                    PenCase{"cp437",
                            TermCharset::Cp437,
                            TermColours::Ansi16,
                            {0x07, 0x0F, 0x1F, 0x9F, 0x1F, 0x17, 0x1E},
                            {"0;37;40", "37;1", "44", "5", "0;37;44;1", "0;37;44", "33;1"}},
                    PenCase{"truecolour",
                            TermCharset::Utf8,
                            TermColours::TrueColour,
                            {0x07, 0x07, 0x1E},
                            {"0;38;2;170;170;170;48;2;0;0;0", "38;2;255;255;85;48;2;0;0;170"}},
                    PenCase{"mono",
                            TermCharset::Utf8,
                            TermColours::Mono,
                            {0x07, 0x0F, 0x70, 0x01, 0x09, 0x87, 0x07, 0x1E, 0x5A, 0x11, 0x07},
                            {"0", "1", "22;7", "4;27", "1", "22;24;5", "25", "1;7", "22", "27"}},
                    PenCase{"mono cp437",
                            TermCharset::Cp437,
                            TermColours::Mono,
                            {0x07, 0x0F, 0x70, 0x07},
                            {"0", "1", "0;7", "0"}}));

struct GlyphCase {
  uint8_t ch;
  const char* utf8;
};

TEST(Glyphs, Utf8ModeShowsTheCp437Picture) {
  const GlyphCase cases[] = {{0, " "},   {1, "☺"},   {13, "♪"},  {127, "⌂"},
                             {176, "░"}, {219, "█"}, {250, "·"}, {255, "\u00a0"}};
  for (const GlyphCase& g : cases) {
    Rig rig(kPlain);
    WriteChar(rig.m, g.ch);
    WriteChar(rig.m, 'z');  // so a blank is drawn too
    std::string out = rig.Update();
    EXPECT_NE(out.find(std::string(g.utf8) + "z"), std::string::npos) << int(g.ch);
  }
}

// A CP437 terminal gets every byte from 32 up as it is, except 127 and 155,
// and a printable stand-in for each control code.
TEST(Glyphs, Cp437ModeSendsNoControls) {
  Rig rig({"cp437", TermCharset::Cp437, TermColours::Ansi16, 25, 80, 0});
  SetTextAttr(rig.m, 0x07);
  ClrScr(rig.m);
  for (int ch = 0; ch < 256; ++ch) WriteChar(rig.m, static_cast<uint8_t>(ch));
  std::string out = rig.Update();
  ExpectNoControlsInContent(out, TermCharset::Cp437);
  rig.ExpectScreenShown();
  for (int ch = 32; ch < 256; ++ch) {
    if (ch == 127 || ch == 155) continue;
    int column = 1 + ch % 80, row = 1 + ch / 80;
    EXPECT_EQ(uint32_t(rig.vt.Char(row - 1, column - 1)), uint32_t(kCp437ToUnicode[ch])) << ch;
  }
}

TEST(Glyphs, RandomScreensNeverSendControlsAsContent) {
  for (TermCharset charset : {TermCharset::Cp437, TermCharset::Utf8}) {
    for (TermColours colours : {TermColours::Ansi16, TermColours::Mono}) {
      Rig rig({"random", charset, colours, 25, 80, 0});
      std::mt19937 rng(99);
      for (int screen = 0; screen < 30; ++screen) {
        uint8_t* text = MemoryAt(rig.m, TextMemory(rig.m));
        for (int i = 0; i < 4000; ++i) text[i] = static_cast<uint8_t>(rng());
        ExpectNoControlsInContent(rig.Update(), charset);
      }
    }
  }
}

// Start-up text appears where the shell left the cursor; nothing above it is
// touched and nothing is cleared.
TEST(Placement, FloatingScreenStartsAtTheShellsCursor) {
  Rig rig({"floating", TermCharset::Utf8, TermColours::Ansi16, 30, 80, 10});
  WriteText(rig.m, "Hello");
  WriteLineEnd(rig.m);
  WriteLineEnd(rig.m);
  WriteText(rig.m, "C:\\>");
  rig.Update();
  EXPECT_EQ(rig.vt.Row(9, 0, 14), U"$ shell line 9");
  EXPECT_EQ(rig.vt.Row(10, 0, 6), U"Hello ");
  EXPECT_EQ(rig.vt.Row(12, 0, 5), U"C:\\> ");
  EXPECT_EQ(rig.vt.lines_scrolled_out, 0);
  rig.ExpectScreenShown();
}

TEST(Placement, FloatingScreenScrollsTheTerminalForRoom) {
  Rig rig({"bottom", TermCharset::Utf8, TermColours::Ansi16, 25, 80, 24});
  WriteText(rig.m, "one");
  GotoXY(rig.m, 1, 4);
  WriteText(rig.m, "four");
  rig.Update();
  EXPECT_EQ(rig.vt.lines_scrolled_out, 3);
  EXPECT_EQ(rig.vt.Row(20, 0, 15), U"$ shell line 23");
  EXPECT_EQ(rig.vt.Row(21, 0, 3), U"one");
  EXPECT_EQ(rig.vt.Row(24, 0, 4), U"four");
  rig.ExpectScreenShown();
}

TEST(Placement, FirstClearMovesTheScreenToTheTopLeft) {
  Rig rig({"clear", TermCharset::Utf8, TermColours::Ansi16, 40, 100, 20});
  WriteText(rig.m, "start-up");
  rig.Update();
  ClrScr(rig.m);
  GotoXY(rig.m, 3, 2);
  WriteText(rig.m, "menu");
  rig.Update();
  EXPECT_TRUE(rig.view.anchored);
  EXPECT_EQ(rig.vt.Row(1, 0, 7), U"  menu ");
  for (int row = 0; row < 40; ++row)  // the old terminal text is gone from the screen
    EXPECT_EQ(rig.vt.Row(row, 0, 5).find(U"$"), std::u32string::npos) << row;
  EXPECT_GE(rig.vt.lines_scrolled_out, 21);  // but kept in the scroll-back
  rig.ExpectScreenShown();
}

struct FinishCase {
  const char* name;
  int start_row;
  bool clear;
  int content_rows;  // rows written from row 1
  int cursor_row;
  int prompt_vt_row;  // where the shell's prompt begins (0-based terminal row)
  int scrolled;       // lines scrolled out after the first clear
};
class Finish : public testing::TestWithParam<FinishCase> {};

// At the end the screen stays, the pen is the default, the cursor is shown on
// column 1 of the first row below both the content and the program's cursor.
TEST_P(Finish, PromptBeginsBelowTheScreen) {
  const FinishCase& c = GetParam();
  Rig rig({c.name, TermCharset::Utf8, TermColours::Ansi16, 25, 80, c.start_row});
  if (c.clear) {
    SetTextAttr(rig.m, 0x07);
    ClrScr(rig.m);
  }
  SetTextAttr(rig.m, 0x1F);
  for (int row = 1; row <= c.content_rows; ++row) {
    GotoXY(rig.m, 1, row);
    WriteText(rig.m, "row " + std::to_string(row));
  }
  GotoXY(rig.m, 7, c.cursor_row);
  SetCursorShape(rig.m, 0x2000);
  rig.Update();
  std::string out;
  ViewFinish(rig.view, rig.m, out);
  rig.Show(out);
  rig.vt.Feed("$ ");
  EXPECT_TRUE(rig.vt.cursor_visible);
  EXPECT_EQ(rig.vt.Row(c.prompt_vt_row, 0, 2), U"$ ");
  VTermScreenCell prompt = rig.vt.Cell(c.prompt_vt_row, 0);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&prompt.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&prompt.bg));
  int last_row =
      c.prompt_vt_row - 1 - (c.cursor_row > c.content_rows ? c.cursor_row - c.content_rows - 1 : 0);
  EXPECT_EQ(rig.vt.Row(last_row, 0, 4), U"row ") << "the screen's last row stays";
  EXPECT_EQ(rig.vt.lines_scrolled_out - (c.clear ? 25 : 0), c.scrolled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Finish,
    testing::Values(FinishCase{"floating", 5, false, 4, 4, 9, 0},
                    FinishCase{"floating cursor below", 5, false, 4, 6, 10, 0},
                    FinishCase{"floating at the bottom", 24, false, 3, 3, 24, 3},
                    FinishCase{"anchored", 5, true, 6, 2, 6, 0},
                    FinishCase{"anchored full screen", 5, true, 25, 25, 24, 1}));

}  // namespace

namespace {

// After a resize the terminal may show anything: a repaint of the forgotten
// view restores the whole screen and the cursor on a terminal full of junk.
TEST(Invalidate, RepaintRestoresAScrambledTerminal) {
  Rig rig({"resized", TermCharset::Utf8, TermColours::Ansi16, 25, 80, 0});
  SetTextAttr(rig.m, 0x1E);
  ClrScr(rig.m);
  GotoXY(rig.m, 10, 5);
  WriteText(rig.m, "menu ░▒▓"_cp437);
  rig.Update();
  std::mt19937 rng(5);
  std::string junk = "\x1b[2J\x1b[44;31m";
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>('!' + rng() % 90);
  rig.Show(junk + "\x1b[7;3H");
  ViewInvalidate(rig.view);
  rig.Update();
  rig.ExpectScreenShown();
}

// Before the program's first clear the screen floats below the shell's
// lines; scrambled then, it is repainted from the terminal's top left.
TEST(Invalidate, AFloatingScreenIsAnchoredAndRepainted) {
  Rig rig({"floating", TermCharset::Utf8, TermColours::Ansi16, 30, 80, 12});
  WriteText(rig.m, "C:\\>vorn-ask");
  WriteLineEnd(rig.m);
  WriteText(rig.m, "Initializing...");
  rig.Update();
  ASSERT_FALSE(rig.view.anchored);
  rig.Show("\x1b[2J\x1b[H junk \x1b[5;9H");
  ViewInvalidate(rig.view);
  rig.Update();
  EXPECT_TRUE(rig.view.anchored);
  rig.ExpectScreenShown();
  EXPECT_EQ(rig.vt.Row(0, 0, 12), U"C:\\>vorn-ask");
}

}  // namespace
