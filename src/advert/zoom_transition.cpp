// The zoom transition: the credit line goes into the scroller, the top-left
// corner gets a fresh logo, the screen is frozen into a column-major snapshot
// and rewritten from it 101 times (the picture band's halves pour outward,
// the sky bands shrink the snapshot and then magnify its top-left corner),
// and the scroller alone runs on over the result until frame 920.
//
// Snapshot indices are 16-bit: they wrap at 65536, and a row past 199 runs on
// into the next column. That is what slants the shrunken copies.
#include "advert/zoom_transition.h"

#include "advert/palette_art.h"
#include "advert/scroller.h"
#include "advert/vga_calls.h"
#include "platform/vga.h"

namespace {

constexpr const char* kCreditLine = "Coded by Ostrevanquilder.   ";
constexpr int kColumns = kScreenWidth;
constexpr int kRows = kScreenHeight;

uint8_t SnapshotAt(const std::vector<uint8_t>& snapshot, uint32_t index) {
  uint16_t i = static_cast<uint16_t>(index);
  return i < kSnapshotSize ? snapshot[i] : kSnapshotOutside;
}

void BlackCorner(uint8_t* screen) {
  for (int row = 0; row <= 7; ++row)
    for (int column = 0; column <= 25; ++column) screen[row * kColumns + column] = 0;
}

}  // namespace

std::vector<uint8_t> TakeSnapshot(Advert& a) {
  const uint8_t* screen = FrameBuffer(a.machine);
  std::vector<uint8_t> snapshot(kSnapshotSize);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) snapshot[x * kRows + y] = screen[y * kColumns + x];
  return snapshot;
}

void ZoomStep(Advert& a, const std::vector<uint8_t>& snapshot, int r) {
  uint8_t* screen = FrameBuffer(a.machine);
  bool shrink = r <= 9;
  bool magnify = r >= 10 && r <= 14;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      uint32_t column = uint32_t(x) * kRows;
      PutPixel(screen, (y + 50) * kColumns + x, SnapshotAt(snapshot, column + y + 50 + r));
      PutPixel(screen, (y + 100) * kColumns + x, SnapshotAt(snapshot, column + y + 100 - r));
      if (shrink) {
        PutPixel(screen, y * kColumns + x - 1, SnapshotAt(snapshot, r * (column + y)));
        PutPixel(screen, (y + 150) * kColumns + x - 1,
                 SnapshotAt(snapshot, r * (column + y + 150)));
      } else if (magnify) {
        // The sky bands show the snapshot's top-left corner, the fresh logo
        // and the black round it from column 2 and row 1, enlarged: each
        // snapshot pixel r screen pixels wide and r / 2 tall, growing a step
        // at a time.
        uint8_t corner = SnapshotAt(snapshot, (x / r + 2) * kRows + y / (r / 2) + 1);
        PutPixel(screen, y * kColumns + x + 1, corner);
        PutPixel(screen, (y + 150) * kColumns + x, corner);
      }
    }
  }
}

void ZoomTransition(Advert& a) {
  SetScrollText(a.ScrollText1, kCreditLine);
  ScrollerInit(a);
  a.FrameCounter = 1;
  BlackCorner(FrameBuffer(a.machine));
  DrawCornerLogo(a, 3, 1);
  {
    std::vector<uint8_t> snapshot = TakeSnapshot(a);
    for (int r = 1; r <= kZoomSteps; ++r) {
      ZoomStep(a, snapshot, r);
      // The display shows every step; the steps themselves wait for nothing.
      ShowStep(a.machine);
    }
  }
  while (a.FrameCounter < kTransitionEndFrame) {
    ScrollerStep(a);
    WaitRetrace(a);
    ++a.FrameCounter;
  }
}
