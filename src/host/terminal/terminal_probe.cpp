#include "host/terminal/terminal_probe.h"

namespace {

constexpr int kMaxDigits = 5;

enum class Shape { Prefix, Answer, Not };

// Whether `s` (starting with ESC) is the start of an answer, a whole one,
// or neither.
Shape ShapeOf(std::string_view s) {
  if (s.size() < 2) return Shape::Prefix;
  if (s[1] != '[') return Shape::Not;
  int field = 0, digits = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      if (++digits > kMaxDigits) return Shape::Not;
    } else if (c == ';' && field == 0 && digits > 0) {
      field = 1;
      digits = 0;
    } else if (c == 'R' && field == 1 && digits > 0) {
      return i + 1 == s.size() ? Shape::Answer : Shape::Not;
    } else {
      return Shape::Not;
    }
  }
  return Shape::Prefix;
}

int ColumnOf(std::string_view answer) {
  int column = 0;
  for (size_t i = answer.find(';') + 1; answer[i] != 'R'; ++i)
    column = column * 10 + (answer[i] - '0');
  return column;
}

void Take(ProbeReader& r, char b, std::string& keys) {
  if (r.answered || (r.held.empty() && b != '\x1b')) {
    keys += b;
    return;
  }
  r.held += b;
  // What is not the answer gives back its first byte as a key, and the rest
  // is looked at again: an answer may start inside it.
  for (;;) {
    Shape shape = ShapeOf(r.held);
    if (shape == Shape::Prefix) return;
    if (shape == Shape::Answer) {
      r.answered = true;
      r.column = ColumnOf(r.held);
      r.held.clear();
      return;
    }
    keys += r.held[0];
    size_t next = r.held.find('\x1b', 1);
    if (next == std::string::npos) {
      keys.append(r.held, 1);
      r.held.clear();
      return;
    }
    keys.append(r.held, 1, next - 1);
    r.held.erase(0, next);
  }
}

}  // namespace

void ProbeRead(ProbeReader& r, std::string_view bytes, std::string& keys) {
  for (char b : bytes) Take(r, b, keys);
}

void ProbeEnd(ProbeReader& r, std::string& keys) {
  keys += r.held;
  r.held.clear();
}

// U+00E9 is two bytes in UTF-8, both printable in every single-byte set.
std::string ProbeQuestion() { return "\x1b[?25l\r\xc3\xa9\x1b[6n"; }

std::string ProbeErase() { return "\r\x1b[K\x1b[?25h"; }

bool ProbeCharset(int column, TermCharset& charset) {
  if (column == 2)
    charset = TermCharset::Utf8;
  else if (column >= 3)
    charset = TermCharset::Cp437;
  else
    return false;
  return true;
}
