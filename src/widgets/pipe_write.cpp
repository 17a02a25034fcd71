// A "|" and the two characters after it are a code:
// a colour, a line end, the coder's handle or the typewriter switch. A code
// that matches nothing is dropped with its "|", so a "|" is never shown.
#include "widgets/pipe_write.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "screen/screen_services.h"

namespace {

constexpr size_t kMaxDisplayLength = 255;
constexpr std::string_view kHandle = "Kelvorath";

enum class Action { None, Foreground, Background, LineEnd, Handle, Typewriter };

struct PipeCode {
  Action action = Action::None;
  uint8_t value = 0;
};

struct NamedCode {
  std::string_view code;
  PipeCode meaning;
};

// Tested after the sixteen two-digit foreground codes.
constexpr NamedCode kNamedCodes[] = {
    {"RC", {Action::Foreground, 9}},  {"PC", {Action::Foreground, 10}},
    {"SC", {Action::Foreground, 11}}, {"IC", {Action::Foreground, 12}},
    {"CR", {Action::LineEnd, 0}},     {"UH", {Action::Handle, 0}},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first entry that equals `code`, in the order they are tested.
PipeCode Lookup(std::string_view code) {
  if (code.size() != 2) return {};
  if (IsDigit(code[0]) && IsDigit(code[1])) {
    int n = (code[0] - '0') * 10 + (code[1] - '0');
    if (n <= 15) return {Action::Foreground, uint8_t(n)};
  }
  for (const NamedCode& named : kNamedCodes)
    if (named.code == code) return named.meaning;
  if (code[0] == 'B' && code[1] >= '0' && code[1] <= '7')
    return {Action::Background, uint8_t(code[1] - '0')};
  if (code == "BW") return {Action::Typewriter, 0};
  return {};
}

// One cell back. From column 1 that is the last column of the row above: a
// shade written in the last column wraps the cursor (and may scroll the
// screen, which carries the cell up a row with it), and stepping back there
// keeps the animation, and the character after it, in the character's cell.
void StepBack(ScreenServices& s) {
  uint8_t column = ScreenWhereX(s), row = ScreenWhereY(s);
  if (column > 1)
    ScreenGotoXY(s, column - 1, row);
  else if (row > 1)
    ScreenGotoXY(s, kTextColumns, row - 1);
}

// Builds the cell up through the shades in dark grey, each after its pause;
// the character is then written over the block by the caller, in the
// colours it had before.
void Typewriter(ScreenServices& s) {
  constexpr std::string_view kShades = "░▒▓█"_cp437;
  constexpr uint32_t kPausesMs[] = {100, 150, 100, 100};
  Machine& m = s.machine;
  uint8_t attr = TextAttr(m);
  TextColor(m, 8);
  for (size_t i = 0; i < kShades.size(); ++i) {
    Delay(m, kPausesMs[i]);
    if (i > 0) StepBack(s);
    WriteChar(m, static_cast<uint8_t>(kShades[i]));
  }
  Delay(m, 100);
  StepBack(s);
  SetTextAttr(m, attr);
}

// Carries out a code; returns the typewriter flag after it.
bool Perform(ScreenServices& s, PipeCode code, bool typewriter) {
  Machine& m = s.machine;
  switch (code.action) {
    case Action::Foreground: TextColor(m, code.value); break;
    case Action::Background: TextBackground(m, code.value); break;
    case Action::LineEnd: WriteLineEnd(m); break;
    case Action::Handle: WriteText(m, kHandle); break;
    case Action::Typewriter: return !typewriter;
    case Action::None: break;
  }
  return typewriter;
}

}  // namespace

void PipeWrite(ScreenServices& s, std::string_view text) {
  text = text.substr(0, kMaxDisplayLength);
  bool typewriter = false;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '|') {
      if (typewriter) Typewriter(s);
      WriteChar(s.machine, static_cast<uint8_t>(text[i]));
      i += 1;
      continue;
    }
    typewriter = Perform(s, Lookup(text.substr(i + 1, 2)), typewriter);
    i += 3;
  }
}
