// What the terminal shows of the emulated screen, and the bytes that bring it
// up to date with text memory.
//
// The view keeps a copy of every cell as the terminal last showed it; an
// update sends only the cells that differ, changes the pen (SGR) only where
// it must, and moves the terminal cursor the shortest way it knows.
//
// Placement. Until the program first clears its screen, the 80x25 screen
// floats: its row 1 is the terminal row where the shell left the cursor, and
// the view moves only relative to it (CR, cursor up and down, and CR LF into
// rows it has not reached yet, which scrolls the terminal when it must). So no
// answer from the terminal is needed and start-up text appears where the
// shell was, without a clear. On the first clear the terminal's screen is
// scrolled out (into its scroll-back) and erased, and from then on the 80x25
// screen is the terminal's top-left 80x25 cells, reached with absolute moves.
//
// Cursor column after the last column: a VT100 keeps the cursor on column 80
// with a wrap pending, a wider terminal moves it to column 81. The view then
// takes the column as unknown and the row as unchanged (a CR settles both).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"

enum class TermCharset : uint8_t { Utf8, Cp437 };
enum class TermColours : uint8_t { Mono, Ansi16, TrueColour };

// The SGR state of the terminal, as far as it matters to us.
struct TermPen {
  int8_t fg = -1, bg = -1;  // DOS colours 0..15 / 0..7; -1: the terminal's default
  bool bold = false, underline = false, blink = false, reverse = false;
  friend bool operator==(const TermPen&, const TermPen&) = default;
};

inline constexpr uint32_t kUnknownCell = 0xFFFFFFFF;

struct TermView {
  TermCharset charset = TermCharset::Utf8;
  TermColours colours = TermColours::Ansi16;
  int terminal_rows = kTextRows;                           // for scrolling the old screen out
  std::array<uint32_t, kTextColumns * kTextRows> shown{};  // char | attr << 8
  bool started = false;
  bool anchored = false;    // top-left placement (after the first clear)
  bool anchor_due = false;  // anchor at the next update, clear or not
  uint32_t clears_seen = 0;
  int rows_reached = 1;     // floating: rows 1..rows_reached exist on the terminal
  int row = 1, column = 0;  // terminal cursor in screen cells; column 0: unknown
  bool pen_known = false;
  TermPen pen;
  bool cursor_shown = true;
};

// A view of a terminal that has not been drawn on; the cells are taken to be
// blank (a fresh machine's text memory), so start-up draws only what the
// program writes.
TermView ViewStart(TermCharset charset, TermColours colours, int terminal_rows);
// Appends the bytes that make the terminal show text memory and the cursor.
void ViewUpdate(TermView& v, const Machine& m, std::string& out);
// Appends the bytes that hand the terminal back to the shell: the default
// pen, a visible cursor on column 1 of the first free row below the screen.
void ViewFinish(TermView& v, const Machine& m, std::string& out);
// Forgets what the terminal shows, so the next update repaints every cell
// (after the terminal was resized or the program was stopped, for example).
// A floating screen has no place to repaint at: it is anchored instead.
void ViewInvalidate(TermView& v);

// The pen that shows `attr` in this view's colour mode.
TermPen PenForAttr(const TermView& v, uint8_t attr);
