#include "request/menu.h"

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_keys.h"
#include "platform/keyboard.h"
#include "request/request_run.h"
#include "request/title_picture.h"
#include "screen/screen_services.h"
#include "widgets/pipe_write.h"

namespace {

struct MenuLabels {
  std::string_view highlighted;
  std::string_view plain;
};

// Both labels of an item show the same number of characters, so drawing one
// covers the other exactly.
constexpr MenuLabels kLabels[4] = {
    {"|B0|154|13n|05$|081"_cp437, "|B0|05Ansi"_cp437},
    {"|B0|15£|130|05åD|083R"_cp437, "|B0|05Loader"_cp437},
    {"|B0|15v|13G|05A"_cp437, "|B0|05Vga"_cp437},
    {"|B0|15Q|13ú|05ï|08┼"_cp437, "|B0|05Quit"_cp437},
};

constexpr uint8_t kHorizontalColumns[4] = {25, 35, 46, 55};

struct KindMessage {
  uint8_t column;
  std::string_view text;
};

constexpr KindMessage kKindMessages[3] = {
    {33, "|13I want an ANSi!|B0"},
    {33, "|13I want a Loader!|B0"},
    {29, "|13I want uh perdy picture!|B0"},
};

// Where a range check of the item number reports from.
constexpr FarPtr kItemCheckPlace{0x0000, 0x0A5C};

const DialogItem& CurrentItem(const VornAsk& s) {
  return s.MenuItems[RangeChecked(s.machine, s.RequestKind, 1, 4, kItemCheckPlace) - 1];
}

// The arrows' scan codes are read without their leading 0, so the capitals
// H, K, M and P move the highlight too.
bool IsMenuKey(uint8_t key) {
  return key == kKeyEnter || key == kKeyEscape || key == kScanUp || key == kScanLeft ||
         key == kScanRight || key == kScanDown;
}

// The whole bottom row turns magenta before the text is written on it.
void StatusRow(VornAsk& s, uint8_t column, std::string_view text) {
  TextBackground(s.machine, 5);
  ScreenGotoXY(s.screen, 1, 25);
  ClrEol(s.machine);
  ScreenGotoXY(s.screen, column, 25);
  PipeWrite(s.screen, text);
}

// A fresh status row for the chosen kind, then the request itself.
[[noreturn]] void StartRequest(VornAsk& s) {
  const KindMessage& message =
      kKindMessages[RangeChecked(s.machine, s.RequestKind, 1, 3, kItemCheckPlace) - 1];
  StatusRow(s, message.column, message.text);
  RunRequest(s);
}

void ActOnKey(VornAsk& s) {
  switch (s.LastKey) {
    case kScanLeft:
    case kScanUp: s.RequestKind = s.RequestKind == 1 ? 4 : s.RequestKind - 1; break;
    case kScanRight:
    case kScanDown: s.RequestKind = s.RequestKind == 4 ? 1 : s.RequestKind + 1; break;
    case kKeyEnter:
      if (s.RequestKind == 4)
        s.QuitChosen = true;
      else
        StartRequest(s);
      break;
    default:  // Esc: the same item is highlighted again
      break;
  }
}

}  // namespace

void SetupMenu(VornAsk& s) {
  for (int i = 0; i < 4; ++i) {
    s.MenuItems[i].First = kLabels[i].highlighted;
    s.MenuItems[i].Second = kLabels[i].plain;
  }
  s.LayoutRoll = static_cast<uint8_t>(Random(s.machine, 5) + 1);
  bool horizontal = s.LayoutRoll % 2 == 1;
  for (int i = 0; i < 4; ++i) {
    s.MenuItems[i].Column = horizontal ? kHorizontalColumns[i] : 40;
    s.MenuItems[i].Row = static_cast<uint8_t>(horizontal ? 19 : 18 + i);
  }
  s.RequestKind = 1;
}

void DrawTitlePicture(VornAsk& s) {
  Machine& m = s.machine;
  ScreenGotoXY(s.screen, 1, 3);
  // Clearing before every cell leaves the rest of each row, and row 15
  // after the last cell, in the colours of the cell before.
  for (const PictureCell& cell : TitlePicture) {
    ClrEol(m);
    TextColor(m, cell.attribute % 16);
    TextBackground(m, cell.attribute / 16);
    WriteChar(m, cell.character);
  }
}

void DrawMenuScreen(VornAsk& s) {
  Machine& m = s.machine;
  TextBackground(m, 0);
  ClrScr(m);
  DrawTitlePicture(s);
  for (const DialogItem& item : s.MenuItems) {
    ScreenGotoXY(s.screen, item.Column, item.Row);
    PipeWrite(s.screen, item.Second);
  }
  // Covers the picture's last cell, in the colours the last label left.
  ScreenGotoXY(s.screen, 1, 15);
  WriteChar(m, ' ');
  StatusRow(s, 36, "|13I want a...|B0");
}

void HighlightItem(VornAsk& s) {
  const DialogItem& item = CurrentItem(s);
  ScreenGotoXY(s.screen, item.Column - 2, item.Row);
  PipeWrite(s.screen, std::string("|08¥ "_cp437) + item.First + std::string("|08 ¥"_cp437));
}

void PlainItem(VornAsk& s) {
  const DialogItem& item = CurrentItem(s);
  ScreenGotoXY(s.screen, item.Column - 2, item.Row);
  PipeWrite(s.screen, "  " + item.Second + "  ");
}

void RunMenu(VornAsk& s) {
  s.QuitChosen = false;
  CursorOff(s.screen);
  while (!s.QuitChosen) {
    HighlightItem(s);
    do {
      s.LastKey = UpCase(ReadKey(s.machine));
    } while (!IsMenuKey(s.LastKey));
    PlainItem(s);
    ActOnKey(s);
  }
}
