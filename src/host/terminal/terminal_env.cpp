#include "host/terminal/terminal_env.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>  // terminfo; its macros take many common names, so it stays in this file
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool NamesUtf8(const char* name) {
  std::string s;
  for (const char* p = name; *p; ++p)
    s += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
}

// The locale's character set, as setlocale finds it from LC_ALL, LC_CTYPE
// and LANG. A locale that is named but not installed still tells what the
// user's terminal speaks, so then the name itself decides.
bool LocaleIsUtf8() {
  std::string previous = std::setlocale(LC_CTYPE, nullptr);
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) {
    utf8 = NamesUtf8(nl_langinfo(CODESET));
  } else {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(var);
      if (value && *value) {
        utf8 = NamesUtf8(value);
        break;
      }
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

bool Set(const char* var) {
  const char* value = std::getenv(var);
  return value && *value;
}

bool Is(const char* var, const char* wanted) {
  const char* value = std::getenv(var);
  return value && std::strcmp(value, wanted) == 0;
}

// The colours terminfo gives for `name`; -1 when it has no entry for it.
int TerminfoColours(const char* name, int fd) {
  int error = 0;
  if (setupterm(name, fd, &error) != OK) return -1;
  int n = tigetnum("colors");
  del_curterm(cur_term);
  return n < 0 ? 0 : n;
}

// Whether terminfo's entry for `name` moves the cursor to a row and column;
// true when it has no entry for it.
bool TerminfoMovesCursor(const char* name, int fd) {
  int error = 0;
  if (setupterm(name, fd, &error) != OK) return true;
  const char* cup = tigetstr("cup");
  bool moves = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return moves;
}

}  // namespace

TermCharset ChooseCharset(TerminalOptions::Charset requested) {
  if (requested == TerminalOptions::Charset::Utf8) return TermCharset::Utf8;
  if (requested == TerminalOptions::Charset::Cp437) return TermCharset::Cp437;
  return LocaleIsUtf8() ? TermCharset::Utf8 : TermCharset::Cp437;
}

// Colour unless NO_COLOR asks for none or the terminal has none: TERM unset
// or "dumb", or a terminfo entry with fewer than 8 colours. A TERM that
// terminfo does not know is taken to have colours, as nearly every terminal
// has. An output that is no terminal (a BBS door's socket or pipe) has an
// ANSI-BBS client at its other end, which has colours whatever TERM says.
TermColours ChooseColours(int out_fd) {
  if (Set("NO_COLOR")) return TermColours::Mono;
  if (isatty(out_fd)) {
    if (!Set("TERM") || Is("TERM", "dumb")) return TermColours::Mono;
    int colours = TerminfoColours(std::getenv("TERM"), out_fd);
    if (colours >= 0 && colours < 8) return TermColours::Mono;
  }
  if (Is("COLORTERM", "truecolor") || Is("COLORTERM", "24bit")) return TermColours::TrueColour;
  return TermColours::Ansi16;
}

bool TerminalMovesCursor(int out_fd) {
  if (!Set("TERM")) return true;
  if (Is("TERM", "dumb")) return false;
  return TerminfoMovesCursor(std::getenv("TERM"), out_fd);
}

const char* TerminalType() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}
