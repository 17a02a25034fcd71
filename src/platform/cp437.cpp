/*
 * Converts text between CP437 and UTF-8 through the header's glyph table and its bytewise decoder.
 */
#include "platform/cp437.h"

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // As a signed char, a byte above 127 would index before the table.
  for (unsigned char b : cp437) AppendUtf8(out, kCp437ToUnicode[b]);
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  Utf8Reader r;
  for (unsigned char b : utf8) {
    int cp437 = Utf8ToCp437Step(r, b);
    // A NUL byte decodes to 0 and is kept; both negative results add nothing.
    if (cp437 >= 0) out += static_cast<char>(cp437);
  }
  return out;
}
