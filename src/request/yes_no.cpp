// The Yes/No selector: two words on one row, Left picks Yes, Right picks No,
// Enter confirms and wipes the pair.
#include "request/yes_no.h"

#include "platform/console.h"
#include "platform/dos_keys.h"
#include "platform/keyboard.h"
#include "screen/screen_services.h"

namespace {

struct Selector {
  uint8_t column, row, selected_fg, selected_bg, plain_fg;
};

void Draw(VornAsk& s, const Selector& sel, bool yes) {
  Machine& m = s.machine;
  ScreenGotoXY(s.screen, sel.column, sel.row);
  ClrEol(m);
  if (yes) {
    TextColor(m, sel.selected_fg);
    TextBackground(m, sel.selected_bg);
    WriteText(m, "Yes");
    TextBackground(m, 0);
    TextColor(m, sel.plain_fg);
    WriteText(m, "  No");
  } else {
    TextColor(m, sel.plain_fg);
    TextBackground(m, 0);
    WriteText(m, "Yes  ");
    TextBackground(m, sel.selected_bg);
    TextColor(m, sel.selected_fg);
    WriteText(m, "No");
    TextBackground(m, 0);
  }
}

// The arrows' scan codes are read without their leading 0: a typed capital
// K or M moves the choice too.
uint8_t ReadSelectorKey(Machine& m) {
  for (;;) {
    uint8_t key = ReadKey(m);
    if (key == kKeyEnter || key == kScanLeft || key == kScanRight) return key;
  }
}

}  // namespace

bool AskYesNo(VornAsk& s, uint8_t column, uint8_t row, uint8_t selectedForeground,
              uint8_t selectedBackground, uint8_t plainForeground) {
  Selector sel{column, row, selectedForeground, selectedBackground, plainForeground};
  bool yes = true;
  for (;;) {
    Draw(s, sel, yes);
    uint8_t key = ReadSelectorKey(s.machine);
    if (key == kKeyEnter) break;
    yes = key == kScanLeft;
  }
  ScreenGotoXY(s.screen, column, row);
  TextBackground(s.machine, 0);
  WriteText(s.machine, "        ");
  return yes;
}
