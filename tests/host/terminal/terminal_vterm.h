// A terminal to check the terminal host's output against: libvterm, fed the
// bytes the host sent, read back cell by cell.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

#include "platform/cp437.h"

struct VtTerminal {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursor_visible = true;
  int lines_scrolled_out = 0;  // lines pushed into the scroll-back

  VtTerminal(int rows, int columns) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE)
          static_cast<VtTerminal*>(user)->cursor_visible = val->boolean;
        return 1;
      };
      c.sb_pushline = [](int, const VTermScreenCell*, void* user) {
        ++static_cast<VtTerminal*>(user)->lines_scrolled_out;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~VtTerminal() { vterm_free(vt); }
  VtTerminal(const VtTerminal&) = delete;
  VtTerminal& operator=(const VtTerminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }

  // 0-based row and column, as libvterm counts.
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    return cell;
  }
  char32_t Char(int row, int column) const {
    char32_t c = Cell(row, column).chars[0];
    return c == 0 ? U' ' : c;
  }
  std::u32string Row(int row, int from, int count) const {
    std::u32string s;
    for (int c = from; c < from + count; ++c) s += Char(row, c);
    return s;
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos;
  }
};

// What a CP437 terminal would show: the bytes outside escape sequences read
// as CP437, re-spelt in UTF-8 for libvterm.
inline std::string Cp437OutputAsUtf8(std::string_view bytes) {
  std::string out;
  bool in_sequence = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      in_sequence = true;
      out += static_cast<char>(b);
    } else if (in_sequence) {
      out += static_cast<char>(b);
      if (b >= 0x40 && b <= 0x7E && !(b == '[' && out[out.size() - 2] == 0x1B)) in_sequence = false;
    } else if (b >= 0x80) {
      AppendUtf8(out, kCp437ToUnicode[b]);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}
