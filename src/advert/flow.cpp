// advert's main program: start-up, the frame loop with its two bouncing
// lines, and the ending (transition, fade, text mode).
//
// The lines keep save-under buffers indexed by column (horizontal line) and
// by row (vertical line). 254, the scroller's colour, marks an entry with
// nothing saved: a line never covers a scroller dot, so it has a gap there and
// writes nothing back.
#include "advert/flow.h"

#include "advert/palette_art.h"
#include "advert/scroller.h"
#include "advert/starfield.h"
#include "advert/zoom_transition.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace {

// The advertised board's number, as the scroller spells it.
constexpr char kBoardTelephoneNumber[] = "418.555.0173";

constexpr int kBandTop = 50;
constexpr int kBandBottom = 150;
constexpr int kFadeSteps = 60;

void StartUp(Advert& a) {
  SetScrollText(a.ScrollText1,
                std::string("Coming back on November 2nd : Onyk ") + kBoardTelephoneNumber + ".  ");
  SetScrollText(a.ScrollText2, "..... Press [ESC] for something keen......  ");
  SetVideoMode(a, 0x13);
  BuildPalette(a.Palette);
  PatchPalette(a.Palette);
  UploadPalette(a, a.Palette);
  DrawPicture(a);
  StarfieldInit(a);
  ResetLineBuffers(a);
  ScrollerInit(a);
  a.NewRow = kBandTop;
  a.RowRising = false;
  a.NewColumn = 1;
  a.ColumnFalling = false;
  DrawCornerLogo(a, 1, 1);
  DrawCornerLogo(a, 299, 1);
  DrawCornerLogo(a, 1, 192);
  DrawCornerLogo(a, 299, 192);
}

// The key test comes last, so at least one whole frame is shown.
void FrameLoop(Advert& a) {
  do {
    ScrollerStep(a);
    StarfieldMove(a);
    DrawLines(a, a.OldRow, a.NewRow, a.OldColumn, a.NewColumn);
    WaitRetrace(a);
    WaitRetrace(a);  // still the same retrace: returns at once
    ++a.FrameCounter;
    MoveLines(a);
    UploadPalette(a, a.Palette);
  } while (!KeyPressed(a.machine));
}

// No component exceeds 59, so sixty steps of one end on black. Each step is
// handed to the display on its own, so every one is seen.
void FadeOut(Advert& a) {
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int i = 0; i < 255 * 3; ++i)
      if (a.Palette[i] > 0) --a.Palette[i];
    UploadPalette(a, a.Palette);
    ShowStep(a.machine);
  }
}

}  // namespace

void SetVideoMode(Advert& a, uint8_t mode) {
  Registers r;
  r.set_ah(0x00);
  r.set_al(mode);
  Intr(a.machine, 0x10, r);
}

void WaitRetrace(Advert& a) {
  while (!(PortIn(a.machine, 0x3DA) & 0x08)) {
  }
}

void ResetLineBuffers(Advert& a) {
  a.HorizontalLineBuffer.fill(kNothingSaved);
  a.VerticalLineBuffer.fill(kNothingSaved);
}

// Restores in the reverse order of drawing, so the crossing point ends with
// the pixel that lay there before either line.
void DrawLines(Advert& a, int16_t oldRow, int16_t newRow, int16_t oldColumn, int16_t newColumn) {
  uint8_t* screen = FrameBuffer(a.machine);
  auto pixel = [screen](int column, int row) -> uint8_t& {
    return screen[row * kScreenWidth + column];
  };
  for (int r = kBandTop; r <= kBandBottom; ++r)
    if (a.VerticalLineBuffer[r] != kNothingSaved) pixel(oldColumn, r) = a.VerticalLineBuffer[r];
  for (int c = 0; c < kScreenWidth; ++c)
    if (a.HorizontalLineBuffer[c] != kNothingSaved) pixel(c, oldRow) = a.HorizontalLineBuffer[c];
  for (int c = 0; c < kScreenWidth; ++c) {
    uint8_t& p = pixel(c, newRow);
    a.HorizontalLineBuffer[c] = p;
    if (p != kNothingSaved) p = kLineColour;
  }
  for (int r = kBandTop; r <= kBandBottom; ++r) {
    uint8_t& p = pixel(newColumn, r);
    a.VerticalLineBuffer[r] = p;
    if (p != kNothingSaved) p = kLineColour;
  }
}

// The horizontal line bounces between rows 50 and 150, one row a frame; the
// vertical one between columns 1 and 319, two columns a frame.
void MoveLines(Advert& a) {
  a.OldRow = a.NewRow;
  a.NewRow = a.RowRising ? a.NewRow - 1 : a.NewRow + 1;
  if (a.NewRow == kBandBottom) a.RowRising = true;
  if (a.NewRow == kBandTop) a.RowRising = false;

  a.OldColumn = a.NewColumn;
  a.NewColumn = a.ColumnFalling ? a.NewColumn - 2 : a.NewColumn + 2;
  if (a.NewColumn >= 319) a.ColumnFalling = true;
  if (a.NewColumn <= 1) a.ColumnFalling = false;
}

void AdvertMain(Advert& a) {
  StartUp(a);
  FrameLoop(a);
  ReadKey(a.machine);  // whatever it is; an extended key's scan code stays unread
  ZoomTransition(a);
  FadeOut(a);
  SetVideoMode(a, 0x03);
  Halt(0);
}
