/*
 * Builds the opening scene. The mode is set before anything is drawn, and both texts before
 * ScrollerInit, which adds up their lengths.
 */
#include "advert/start_up.h"

#include <string>

#include "advert/lines.h"
#include "advert/palette_art.h"
#include "advert/scroller.h"
#include "advert/starfield.h"
#include "advert/vga_calls.h"

namespace {

// The advertised board's number, as the scroller spells it.
constexpr char kBoardTelephoneNumber[] = "418.555.0173";

}  // namespace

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
  // The old row and column need no value: the line buffers were just reset, so the first DrawLines
  // has nothing to restore.
  a.NewRow = kBandTop;
  a.RowRising = false;
  a.NewColumn = 1;
  a.ColumnFalling = false;
  DrawCornerLogo(a, 1, 1);
  DrawCornerLogo(a, 299, 1);
  DrawCornerLogo(a, 1, 192);
  DrawCornerLogo(a, 299, 192);
}
