// The console is the target while the active screen is the video screen;
// otherwise the selected virtual screen's record is, whose first four bytes
// are cursor column, cursor row (both 1-based), start line and end line.
#include "screen/screen_services.h"

#include "platform/console.h"

namespace {

// Decides for each cursor call below whether it goes to the console or to a virtual screen's
// record. DetectAdapter makes the two equal.
bool OnConsole(const ScreenServices& s) { return s.ActiveScreen == s.VideoScreen; }

// The selected virtual screen's record, or nullptr when none is selected.
uint8_t* VirtualRecord(ScreenServices& s) {
  // Numbers start at 1, so screen 1 is entry 0, and 0 means none is selected.
  uint8_t n = s.CurrentVirtualScreen;
  if (n < 1 || n > s.VirtualScreens.size()) return nullptr;
  FarPtr record = s.VirtualScreens[n - 1];
  if (record == FarPtr{}) return nullptr;
  return MemoryAt(s.machine, record);
}

// Reads as 0 when no virtual screen is selected; SetVirtualBytes then drops its write.
uint8_t VirtualByte(ScreenServices& s, int index) {
  uint8_t* record = VirtualRecord(s);
  return record ? record[index] : 0;
}

void SetVirtualBytes(ScreenServices& s, int index, uint8_t first, uint8_t second) {
  uint8_t* record = VirtualRecord(s);
  if (!record) return;
  record[index] = first;
  record[index + 1] = second;
}

Registers Video(ScreenServices& s, Registers r) {
  Intr(s.machine, 0x10, r);
  return r;
}

}  // namespace

// Asks the video BIOS three questions, and one yes is enough. The first two calls return their own
// function number in AL where the BIOS supports them.
bool IsEgaOrVga(ScreenServices& s) {
  Registers r;
  r.ax = 0x1C00;
  r.cx = 0x0007;
  if (Video(s, r).al() == 0x1C) return true;

  r = Registers{};
  r.ax = 0x1200;
  r.set_bl(0x32);
  if (Video(s, r).al() == 0x12) return true;

  r = Registers{};
  r.set_ah(0x12);
  r.set_bl(0x10);
  // A BIOS without this call leaves CX alone, so a changed CX shows that an EGA or better
  // answered.
  r.cx = 0xFFFF;
  return Video(s, r).cx != 0xFFFF;
}

void DetectAdapter(ScreenServices& s) {
  Registers r;
  r.set_ah(0x0F);
  // Mode 7 is monochrome text, so no further probing is needed. In any other mode, an adapter that
  // fails the EGA and VGA tests is taken for a CGA.
  if (Video(s, r).al() == 0x07) {
    s.VideoScreen = kMonoText;
    s.IsCga = false;
    s.IsColour = false;
  } else {
    s.VideoScreen = kColourText;
    s.IsCga = !IsEgaOrVga(s);
    s.IsColour = true;
  }
  s.ActiveScreen = s.VideoScreen;
}

bool MouseDetect(ScreenServices& s) {
  // An interrupt vector holds the offset in its first word and the segment in its second, hence
  // the + 2 for the segment.
  FarPtr vector{PeekWord(s.machine, {kMouseVector.segment, uint16_t(kMouseVector.offset + 2)}),
                PeekWord(s.machine, kMouseVector)};
  // Nil, or an IRET left by DOS: no driver to reset.
  if (vector == FarPtr{} || PeekByte(s.machine, vector) == 0xCF) return false;
  Registers r;
  r.ax = 0x0000;
  Intr(s.machine, 0x33, r);
  // The driver's reset call returns 0 in AX when there is no mouse.
  return r.ax != 0;
}

CursorInfo GetCursorInfo(ScreenServices& s) {
  if (!OnConsole(s))
    return {VirtualByte(s, 0), VirtualByte(s, 1), VirtualByte(s, 2), VirtualByte(s, 3)};
  Registers r;
  r.set_ah(0x0F);
  // The cursor is kept per page, so the active page is fetched first.
  uint8_t page = Video(s, r).bh();
  r = Registers{};
  r.set_ah(0x03);
  r.set_bh(page);
  r = Video(s, r);
  return {uint8_t(r.dl() + 1), uint8_t(r.dh() + 1), uint8_t(r.ch() & 0x0F), uint8_t(r.cl() & 0x0F)};
}

void SetCursorShape(ScreenServices& s, uint8_t start_line, uint8_t end_line) {
  if (!OnConsole(s)) {
    SetVirtualBytes(s, 2, start_line, end_line);
    return;
  }
  Registers r;
  r.set_ah(0x01);
  if (start_line == 0 && end_line == 0) {
    r.cx = 0x2000;  // bit 5 of the start line: no cursor
  } else {
    r.set_ch(start_line);
    r.set_cl(end_line);
  }
  Intr(s.machine, 0x10, r);
}

// The monochrome character cell is taller, so its underline cursor sits on higher line numbers.
void CursorOn(ScreenServices& s) {
  if (s.IsColour)
    SetCursorShape(s, 6, 7);
  else
    SetCursorShape(s, 12, 13);
}

void CursorOff(ScreenServices& s) { SetCursorShape(s, 0, 0); }

void ScreenGotoXY(ScreenServices& s, uint8_t column, uint8_t row) {
  if (OnConsole(s))
    GotoXY(s.machine, column, row);
  else
    SetVirtualBytes(s, 0, column, row);
}

uint8_t ScreenWhereX(ScreenServices& s) {
  return OnConsole(s) ? uint8_t(WhereX(s.machine)) : VirtualByte(s, 0);
}

uint8_t ScreenWhereY(ScreenServices& s) {
  return OnConsole(s) ? uint8_t(WhereY(s.machine)) : VirtualByte(s, 1);
}

void ScreenStartup(ScreenServices& s) {
  // Has to come before any cursor or position call: it makes the console the active screen and
  // sets IsColour, which picks the shape in CursorOn.
  DetectAdapter(s);
  s.MousePresent = MouseDetect(s);
  s.VirtualScreens.fill(FarPtr{});
  s.CurrentVirtualScreen = 0;
  GetCursorInfo(s);
}
