// Code page 437: the byte values a DOS screen and a DOS file hold, and the
// Unicode glyph each one shows. The table is ours because system converters
// keep 1..31 and 127 as control codes, where a DOS screen shows pictures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::array<char32_t, 256> kCp437ToUnicode = {
    U' ',      U'☺', U'☻',  U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○',  U'◙', U'♂', U'♀', U'♪', U'♫',
    U'☼',      U'►', U'◄',  U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑',  U'↓', U'→', U'←', U'∟', U'↔',
    U'▲',      U'▼', U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',
    U'-',      U'.', U'/',  U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7', U'8', U'9', U':', U';',
    U'<',      U'=', U'>',  U'?', U'@', U'A', U'B', U'C', U'D', U'E',  U'F', U'G', U'H', U'I', U'J',
    U'K',      U'L', U'M',  U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U', U'V', U'W', U'X', U'Y',
    U'Z',      U'[', U'\\', U']', U'^', U'_', U'`', U'a', U'b', U'c',  U'd', U'e', U'f', U'g', U'h',
    U'i',      U'j', U'k',  U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's', U't', U'u', U'v', U'w',
    U'x',      U'y', U'z',  U'{', U'|', U'}', U'~', U'⌂', U'Ç', U'ü',  U'é', U'â', U'ä', U'à', U'å',
    U'ç',      U'ê', U'ë',  U'è', U'ï', U'î', U'ì', U'Ä', U'Å', U'É',  U'æ', U'Æ', U'ô', U'ö', U'ò',
    U'û',      U'ù', U'ÿ',  U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',  U'á', U'í', U'ó', U'ú', U'ñ',
    U'Ñ',      U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«',  U'»', U'░', U'▒', U'▓', U'│',
    U'┤',      U'╡', U'╢',  U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜',  U'╛', U'┐', U'└', U'┴', U'┬',
    U'├',      U'─', U'┼',  U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧', U'╨', U'╤',
    U'╥',      U'╙', U'╘',  U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█',  U'▄', U'▌', U'▐', U'▀', U'α',
    U'ß',      U'Γ', U'π',  U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω',  U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡',      U'±', U'≥',  U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙',  U'·', U'√', U'ⁿ', U'²', U'■',
    U'\u00A0',
};

// The CP437 byte that shows code point c, or -1 when no byte does.
// Byte 0 and byte 32 both show a blank; a blank maps back to 32.
constexpr int Cp437FromUnicode(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  for (int b = 1; b < 256; ++b)
    if (kCp437ToUnicode[b] == c) return b;
  return -1;
}

// Appends the UTF-8 form of code point c.
void AppendUtf8(std::string& out, char32_t c);

// The UTF-8 spelling of CP437 bytes, each through the table above.
std::string Cp437ToUtf8(std::string_view cp437);

// UTF-8 to CP437, the one decoder for every input: fed one byte at a time,
// so a terminal's key reader can interleave it with its escape sequences.
// Whatever shows no CP437 glyph is dropped: a malformed or overlong
// sequence, a surrogate, a code point past U+10FFFF, a character cut short
// (the byte that cut it begins afresh), and a glyph code page 437 lacks.
struct Utf8Reader {
  char32_t code_point = 0;
  int left = 0;           // continuation bytes still to come
  char32_t smallest = 0;  // below this the spelling is overlong
};

inline constexpr int kUtf8More = -1;     // the character is not complete yet
inline constexpr int kUtf8Dropped = -2;  // these bytes show nothing

// The CP437 byte that `b` completes (an ASCII byte is itself), or kUtf8More,
// or kUtf8Dropped.
constexpr int Utf8ToCp437Step(Utf8Reader& r, uint8_t b) {
  if (r.left > 0 && (b & 0xC0) == 0x80) {
    r.code_point = (r.code_point << 6) | (b & 0x3F);
    if (--r.left > 0) return kUtf8More;
    char32_t c = r.code_point;
    if (c < r.smallest || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return kUtf8Dropped;
    int cp437 = Cp437FromUnicode(c);
    return cp437 > 0 ? cp437 : kUtf8Dropped;
  }
  r = Utf8Reader{};
  if (b < 0x80) return b;
  if (b >= 0xC2 && b <= 0xDF)
    r = {char32_t(b & 0x1F), 1, 0x80};
  else if (b >= 0xE0 && b <= 0xEF)
    r = {char32_t(b & 0x0F), 2, 0x800};
  else if (b >= 0xF0 && b <= 0xF4)
    r = {char32_t(b & 0x07), 3, 0x10000};
  else
    return kUtf8Dropped;  // a stray continuation byte or a byte UTF-8 never uses
  return kUtf8More;
}

// A whole UTF-8 text in CP437, by the rules above; an unfinished last
// character is dropped.
std::string Utf8ToCp437(std::string_view utf8);

// A CP437 text written in the source as it looks: "░▒▓"_cp437 is the
// three bytes 176, 177, 178. Decoded at compile time; a glyph outside code
// page 437 does not compile.
template <std::size_t N>
struct Cp437Literal {
  char bytes[N] = {};
  std::size_t size = 0;
  consteval Cp437Literal(const char (&utf8)[N]) {
    Utf8Reader r;
    for (std::size_t i = 0; i + 1 < N; ++i) {
      int b = Utf8ToCp437Step(r, static_cast<uint8_t>(utf8[i]));
      if (b == kUtf8Dropped) throw "glyph outside code page 437";
      if (b >= 0) bytes[size++] = static_cast<char>(b);
    }
    if (r.left > 0) throw "glyph outside code page 437";
  }
  constexpr std::string_view view() const { return {bytes, size}; }
};

// The text lives in a variable of its own: clang 14 crashes when a literal
// operator template's result goes straight into a std::string constructor.
template <Cp437Literal L>
inline constexpr std::string_view kCp437Text = L.view();

template <Cp437Literal L>
constexpr const std::string_view& operator""_cp437() {
  return kCp437Text<L>;
}
