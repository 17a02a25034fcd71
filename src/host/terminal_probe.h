// Asking the terminal which character set it shows: one character of two
// UTF-8 bytes is written at column 1 and the cursor position asked for
// (CSI 6 n). A UTF-8 terminal moved the cursor one column, a single-byte
// terminal two or more (it showed each byte as a character).
//
// The answer comes among whatever the caller typed meanwhile. The reader
// takes it out of the byte stream and hands on every other byte, in order,
// as keys; it holds at most one unfinished answer, so memory stays bounded
// whatever arrives. No I/O here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/terminal_render.h"

// ESC [ row ; column R with at most five digits in each number.
inline constexpr size_t kProbeAnswerMax = 14;

struct ProbeReader {
  std::string held;  // the start of what may be the answer
  bool answered = false;
  int column = 0;  // the answer's column once answered
};

// Takes bytes as they come; appends to `keys` every byte that is not part
// of the first answer.
void ProbeRead(ProbeReader& r, std::string_view bytes, std::string& keys);
// The end of the input: bytes held as a possible answer are keys after all.
void ProbeEnd(ProbeReader& r, std::string& keys);

// The question, written where the cursor stands, with the cursor hidden.
std::string ProbeQuestion();
// Erases the question and shows the cursor again, at column 1 of its row.
std::string ProbeErase();
// What the answer's column tells; false when it tells nothing (the
// terminal did not move, or it is not where the question left it).
bool ProbeCharset(int column, TermCharset& charset);
