#include "host/terminal/terminal_render.h"

#include <algorithm>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/vga.h"

namespace {

// DOS colour order is blue-green-red from bit 0 up; ANSI's is red-green-blue.
constexpr uint8_t kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA's default text palette, as the DAC shows it.
constexpr std::array<uint32_t, 16> kVgaRgb = [] {
  std::array<uint32_t, 16> rgb{};
  for (int i = 0; i < 16; ++i)
    rgb[i] = DacRgb(kTextColours[i][0], kTextColours[i][1], kTextColours[i][2]);
  return rgb;
}();

// A CP437 terminal acts on the C0 controls (0..31) instead of showing their
// pictures, so each is sent as a look-alike; NUL shows blank, as on a PC.
constexpr std::string_view kControlStandIns = " O■****∙█o█σ+dd*><│!PS▄│^v><└-^v"_cp437;
static_assert(kControlStandIns.size() == 32);

constexpr uint32_t kBlankCell = ' ' | (0x07 << 8);

uint32_t CellAt(const Machine& m, int column, int row) {
  return CellChar(m, column, row) | (uint32_t{CellAttr(m, column, row)} << 8);
}

// CSI n X, with n left out where it is 1 (the default of every move).
void AppendCsi(std::string& out, int n, char final_byte) {
  out += "\x1b[";
  if (n != 1) out += std::to_string(n);
  out += final_byte;
}

// From `from` (0: unknown) to `to` on the same row.
std::string HorizontalMove(const TermView& v, int from, int to) {
  if (from == to) return {};
  std::string best = "\r";
  if (to > 1) AppendCsi(best, to - 1, 'C');
  if (from == 0) return best;
  std::string rel;
  // BS moves left on VT terminals; some BBS clients erase with it.
  if (to == from - 1 && v.charset == TermCharset::Utf8)
    rel = "\b";
  else
    AppendCsi(rel, to < from ? from - to : to - from, to < from ? 'D' : 'C');
  return rel.size() < best.size() ? rel : best;
}

// Relative moves; every row on the way exists on the terminal.
std::string RelativeMove(const TermView& v, int row, int column) {
  std::string s;
  int from = v.column;
  if (row == v.row + 1 && (column == 1 || from == 0)) {
    s = "\r\n";
    from = 1;
  } else if (row < v.row) {
    AppendCsi(s, v.row - row, 'A');
  } else if (row > v.row) {
    AppendCsi(s, row - v.row, 'B');
  }
  return s + HorizontalMove(v, from, column);
}

std::string AbsoluteMove(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1 || column != 1) s += std::to_string(row);
  if (column != 1) {
    s += ';';
    s += std::to_string(column);
  }
  return s + "H";
}

void MoveTo(TermView& v, int row, int column, std::string& out) {
  if (v.row == row && v.column == column) return;
  if (!v.anchored && row > v.rows_reached) {
    // New rows below the floating screen: CR LF makes them, scrolling the
    // terminal up when the screen reaches its bottom. A terminal fills a row
    // scrolled in with the pen's background, so that is the default first.
    if (!v.pen_known || !(v.pen == TermPen{})) {
      out += "\x1b[0m";
      v.pen = TermPen{};
      v.pen_known = true;
    }
    if (v.rows_reached > v.row) AppendCsi(out, v.rows_reached - v.row, 'B');
    for (int r = v.rows_reached; r < row; ++r) out += "\r\n";
    v.rows_reached = row;
    v.row = row;
    v.column = 1;
    out += HorizontalMove(v, 1, column);
  } else {
    std::string best;
    if (v.row != 0) best = RelativeMove(v, row, column);
    if (v.anchored) {
      std::string absolute = AbsoluteMove(row, column);
      if (v.row == 0 || absolute.size() < best.size()) best = absolute;
    }
    out += best;
  }
  v.row = row;
  v.column = column;
}

void AppendCode(std::string& codes, std::string_view code) {
  if (!codes.empty()) codes += ';';
  codes += code;
}

std::string ColourCode(const TermView& v, int colour, bool background) {
  if (v.colours == TermColours::TrueColour) {
    uint32_t rgb = kVgaRgb[colour];
    return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb >> 16) + ";" +
           std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
  }
  int ansi = kDosToAnsi[colour & 7];
  if (background) return std::to_string(40 + ansi);
  if (colour >= 8 && v.charset == TermCharset::Utf8) return std::to_string(90 + ansi);
  return std::to_string(30 + ansi);  // CP437 terminals show 8..15 by bold
}

void AppendFlag(std::string& codes, bool from, bool to, std::string_view on, std::string_view off) {
  if (from != to) AppendCode(codes, to ? on : off);
}

void SetPen(TermView& v, const TermPen& to, std::string& out) {
  if (v.pen_known && v.pen == to) return;
  const TermPen& from = v.pen;
  // ANSI.SYS, and the BBS clients after it, switch attributes off only by 0.
  bool can_switch_off = v.charset == TermCharset::Utf8;
  bool switches_off = (from.bold && !to.bold) || (from.underline && !to.underline) ||
                      (from.blink && !to.blink) || (from.reverse && !to.reverse);
  bool reset = !v.pen_known || (switches_off && !can_switch_off);
  TermPen base = reset ? TermPen{} : from;
  std::string codes = reset ? "0" : "";
  if (to.fg != base.fg) AppendCode(codes, ColourCode(v, to.fg, false));
  if (to.bg != base.bg) AppendCode(codes, ColourCode(v, to.bg, true));
  AppendFlag(codes, base.bold, to.bold, "1", "22");
  AppendFlag(codes, base.underline, to.underline, "4", "24");
  AppendFlag(codes, base.blink, to.blink, "5", "25");
  AppendFlag(codes, base.reverse, to.reverse, "7", "27");
  out += "\x1b[" + codes + "m";
  v.pen = to;
  v.pen_known = true;
}

void PutGlyph(const TermView& v, uint8_t ch, std::string& out) {
  if (v.charset == TermCharset::Utf8)
    AppendUtf8(out, kCp437ToUnicode[ch]);
  else if (ch < 32)
    out += kControlStandIns[ch];
  else if (ch == 127)
    out += '^';  // DEL; CP437 shows a house
  else if (ch == 155)
    out += 'c';  // the cent sign; VT terminals taking 8-bit controls read 155 as CSI
  else
    out += static_cast<char>(ch);
}

// The first clear: the terminal's screen scrolls out into its scroll-back and
// what is left is erased, so the program's screen starts at the top left.
void Anchor(TermView& v, std::string& out) {
  out += "\x1b[0m" + AbsoluteMove(v.terminal_rows, 1);
  out.append(v.terminal_rows, '\n');
  out += "\x1b[H\x1b[2J";
  v.anchored = true;
  v.pen = TermPen{};
  v.pen_known = true;
  v.row = 1;
  v.column = 1;
  // An erased cell shows what a blank cell shows in mono; in colour every
  // cell is painted in its own colours.
  v.shown.fill(v.colours == TermColours::Mono ? kBlankCell : kUnknownCell);
}

size_t GlyphBytes(const TermView& v, uint8_t ch) {
  std::string s;
  PutGlyph(v, ch, s);
  return s.size();
}

// With the terminal cursor on an unchanged cell and a changed cell a little
// further on the row, sending the cells between can be shorter than moving
// over them; they must need no pen change.
bool WorthRewriting(const TermView& v, const Machine& m, int row, int column) {
  if (v.row != row || v.column != column || !v.pen_known) return false;
  size_t bytes = 0;
  for (int c = column; c <= kTextColumns && c < column + 4; ++c) {
    uint32_t cell = CellAt(m, c, row);
    if (v.shown[(row - 1) * kTextColumns + c - 1] != cell)
      return c > column && bytes <= HorizontalMove(v, column, c).size();
    if (!(PenForAttr(v, static_cast<uint8_t>(cell >> 8)) == v.pen)) return false;
    bytes += GlyphBytes(v, static_cast<uint8_t>(cell));
  }
  return false;
}

bool Visible(uint8_t ch, uint8_t attr) {
  return (ch != ' ' && ch != 0 && ch != 255) || (attr & 0x70) != 0;
}

}  // namespace

TermPen PenForAttr(const TermView& v, uint8_t attr) {
  TermPen p;
  p.blink = attr & 0x80;
  if (v.colours == TermColours::Mono) {
    // Any background but black is reverse video, not only the adapter's own
    // 70h: a program that was told of a monochrome adapter may still mark a
    // choice by its background alone (the Yes/No selectors do).
    p.bold = attr & 0x08;
    p.reverse = (attr & 0x70) != 0;
    p.underline = (attr & 0x77) == 1;
    return p;
  }
  p.fg = static_cast<int8_t>(attr & 0x0F);
  p.bg = static_cast<int8_t>((attr >> 4) & 0x07);
  p.bold = v.colours == TermColours::Ansi16 && v.charset == TermCharset::Cp437 && p.fg >= 8;
  return p;
}

TermView ViewStart(TermCharset charset, TermColours colours, int terminal_rows) {
  TermView v;
  v.charset = charset;
  v.colours = colours;
  v.terminal_rows = std::max(terminal_rows, kTextRows);
  v.shown.fill(kBlankCell);
  return v;
}

void ViewUpdate(TermView& v, const Machine& m, std::string& out) {
  if (!v.started) {
    out += '\r';
    v.column = 1;
    v.started = true;
  }
  if (!v.anchored && (m.console.clears != v.clears_seen || v.anchor_due)) Anchor(v, out);
  v.clears_seen = m.console.clears;
  for (int row = 1; row <= kTextRows; ++row) {
    for (int column = 1; column <= kTextColumns; ++column) {
      uint32_t cell = CellAt(m, column, row);
      uint32_t& shown = v.shown[(row - 1) * kTextColumns + column - 1];
      if (shown == cell && !WorthRewriting(v, m, row, column)) continue;
      MoveTo(v, row, column, out);
      SetPen(v, PenForAttr(v, static_cast<uint8_t>(cell >> 8)), out);
      PutGlyph(v, static_cast<uint8_t>(cell), out);
      shown = cell;
      v.column = column == kTextColumns ? 0 : column + 1;
    }
  }
  bool visible = CursorVisible(m);
  if (visible != v.cursor_shown) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    v.cursor_shown = visible;
  }
  if (visible) MoveTo(v, WhereY(m), WhereX(m), out);
}

void ViewFinish(TermView& v, const Machine& m, std::string& out) {
  int last = 0;
  for (int row = 1; row <= kTextRows; ++row)
    for (int column = 1; column <= kTextColumns; ++column)
      if (Visible(CellChar(m, column, row), CellAttr(m, column, row))) last = row;
  int row = std::max(last + 1, WhereY(m));
  out += "\x1b[0m";
  v.pen = TermPen{};
  v.pen_known = true;
  MoveTo(v, std::min(row, kTextRows), 1, out);
  if (row > kTextRows) out += "\r\n";
  out += "\x1b[?25h";
  v.cursor_shown = true;
}

void ViewInvalidate(TermView& v) {
  if (!v.anchored) {
    v.anchor_due = true;
    return;
  }
  v.shown.fill(kUnknownCell);
  v.pen_known = false;
  v.row = 0;
  v.column = 0;
}
