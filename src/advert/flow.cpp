#include "advert/flow.h"

#include "advert/lines.h"
#include "advert/palette_art.h"
#include "advert/scroller.h"
#include "advert/starfield.h"
#include "advert/start_up.h"
#include "advert/vga_calls.h"
#include "advert/zoom_transition.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace {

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
    // Entries 0..254: the last, the sky's, is black from the start.
    for (int i = 0; i < 255 * 3; ++i)
      if (a.Palette[i] > 0) --a.Palette[i];
    UploadPalette(a, a.Palette);
    ShowStep(a.machine);
  }
}

}  // namespace

void AdvertProgram(Machine& m) {
  Advert a{m};
  AdvertMain(a);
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
