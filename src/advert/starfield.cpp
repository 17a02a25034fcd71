// The starfield: 150 one-pixel stars flying left to right through the sky
// bands above (rows 0..49) and below (rows 151..200) the picture. A star
// keeps no save-under: it erases to the sky colour and lights only sky, so it
// passes behind the logos' strokes. Row 200 lies just below the screen; a
// star there touches no pixel until it is reborn.
#include "advert/starfield.h"

#include "platform/clock.h"
#include "platform/vga.h"

namespace {

constexpr int kLowerBandTop = 151;

bool OnScreen(int row) { return row >= 0 && row < kScreenHeight; }

void EraseStar(uint8_t* screen, int column, int row) {
  if (!OnScreen(row)) return;
  uint8_t& p = screen[row * kScreenWidth + column];
  if (p < kFirstLogoColour || p > kLastLogoColour) p = kSkyColour;
}

void DrawStar(Advert& a, uint8_t* screen, int column, int row) {
  if (!OnScreen(row)) return;
  uint8_t& p = screen[row * kScreenWidth + column];
  if (p == kSkyColour) p = static_cast<uint8_t>(kStarColour + Random(a.machine, 2));
}

// Reborn at the left edge: two in five in the upper band, the rest below.
void RespawnStar(Advert& a, int i) {
  bool upper = Random(a.machine, 5) <= 1;
  a.StarRow[i] =
      static_cast<int16_t>(upper ? Random(a.machine, 50) : kLowerBandTop + Random(a.machine, 50));
  a.StarColumn[i] = 0;
  a.StarSpeed[i] = static_cast<int16_t>(1 << Random(a.machine, 5));
}

}  // namespace

void StarfieldInit(Advert& a) {
  Randomize(a.machine);
  for (int i = 0; i < kStarCount; ++i) {
    a.StarRow[i] = static_cast<int16_t>(Random(a.machine, 50));
    a.StarColumn[i] = static_cast<int16_t>(Random(a.machine, 200));
    a.StarSpeed[i] = static_cast<int16_t>(1 << Random(a.machine, 3));
  }
}

void StarfieldMove(Advert& a) {
  Randomize(a.machine);
  uint8_t* screen = FrameBuffer(a.machine);
  for (int i = 0; i < kStarCount; ++i) {
    int base = a.StarColumn[i];
    EraseStar(screen, base, a.StarRow[i]);
    a.StarColumn[i] = static_cast<int16_t>(base + a.StarSpeed[i]);
    if (a.StarColumn[i] >= kScreenWidth) {
      RespawnStar(a, i);
      base = 0;
    }
    DrawStar(a, screen, base + a.StarSpeed[i], a.StarRow[i]);
  }
}
