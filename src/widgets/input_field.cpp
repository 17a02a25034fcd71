// Each pass redraws the whole field, optionally
// runs the spinner in the cursor cell, then takes one key. The key buffer
// has one byte more than the field: the key pressed when the field is full
// lands there and ends input without becoming part of the answer.
#include "widgets/input_field.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_keys.h"
#include "platform/keyboard.h"
#include "screen/screen_services.h"

namespace {

constexpr int kMaxFieldLength = 254;

constexpr std::array<uint8_t, 10> kGradient = {8, 1, 9, 5, 13, 15, 13, 5, 9, 1};

// Style 1 turns a line three times one way, holds, and turns it back;
// style 2 grows a dot into a block and shrinks it; style 3 spells a label.
constexpr std::string_view kSpinnerFrames[] = {
    "|/-\\|/-\\|/-\\\\|||\\\\-/|\\-/|\\-//||",
    "·∙-─+┼╬░▒▓█▓▒░╬┼+─-∙· "_cp437,
    "Dranmere Software   ",
};

struct Field {
  int foreground, background;
  bool cycle_colours, show_spinner;
  int spinner_style;
  int column, row, length;
  uint8_t fill_char, mask_char;
  bool masked;
};

// Cells left of `entry` show what was typed (or the mask), the rest the fill.
void Draw(ScreenServices& s, const Field& f, const std::array<uint8_t, kMaxFieldLength + 2>& keys,
          int entry) {
  Machine& m = s.machine;
  ScreenGotoXY(s, f.column, f.row);
  uint8_t counter = 1;
  for (int i = 1; i <= f.length; ++i) {
    TextColor(m, f.foreground);
    TextBackground(m, f.background);
    if (f.cycle_colours) TextColor(m, CycleStep(counter));
    uint8_t cell = f.fill_char;
    if (i < entry) cell = f.masked ? f.mask_char : keys[i];
    WriteChar(m, cell);
  }
}

bool Accepted(uint8_t key) { return key == kKeyBackspace || key == kKeyEnter || key >= 32; }

}  // namespace

uint8_t CycleStep(uint8_t& counter) {
  counter = counter >= 10 ? 1 : counter + 1;
  return kGradient[counter - 1];
}

void RunSpinner(ScreenServices& s, uint8_t x, uint8_t y, int16_t style, uint8_t& frame) {
  // Callers use styles 1 to 3 only; any other has no frames and shows nothing.
  if (style < 1 || style > 3) return;
  std::string_view frames = kSpinnerFrames[style - 1];
  Machine& m = s.machine;
  if (frame < 1 || frame > frames.size()) frame = 1;
  do {
    ScreenGotoXY(s, x, y);
    WriteChar(m, static_cast<uint8_t>(frames[frame - 1]));
    Delay(m, 125);
    frame = frame >= frames.size() ? 1 : frame + 1;
  } while (!KeyPressed(m));
  ScreenGotoXY(s, x, y);
  WriteChar(m, ' ');
}

std::string InputField(ScreenServices& s, int16_t foreground, int16_t background,
                       int16_t cycleColours, int16_t showSpinner, int16_t spinnerStyle,
                       int16_t column, int16_t row, int16_t maxLength, uint8_t fillChar,
                       uint8_t maskChar, int16_t masked) {
  // Callers keep the width within 1..254; holding it there keeps the buffers safe.
  Field f{.foreground = foreground,
          .background = background,
          .cycle_colours = cycleColours != 0,
          .show_spinner = showSpinner != 0,
          .spinner_style = spinnerStyle,
          .column = column,
          .row = row,
          .length = std::clamp<int>(maxLength, 1, kMaxFieldLength),
          .fill_char = fillChar,
          .mask_char = maskChar,
          .masked = masked == 1};
  std::array<uint8_t, kMaxFieldLength + 2> keys;  // positions 1..length + 1
  keys.fill(' ');
  int position = 1;
  uint8_t spinner_frame = 1;
  for (;;) {
    int entry = position;
    Draw(s, f, keys, entry);
    uint8_t cursor = static_cast<uint8_t>(f.column + entry - 1);
    if (f.show_spinner) RunSpinner(s, cursor, f.row, f.spinner_style, spinner_frame);
    ScreenGotoXY(s, cursor, f.row);
    CursorOn(s);
    uint8_t key;
    do key = ReadKey(s.machine);
    while (!Accepted(key));
    keys[position] = key;
    CursorOff(s);
    if (key == kKeyBackspace) {
      keys[position] = ' ';
      if (position >= 2) keys[--position] = ' ';
      continue;
    }
    if (key == kKeyEnter || position == f.length + 1)
      return std::string(keys.begin() + 1, keys.begin() + entry);
    ++position;
  }
}
