#include "advert/palette_art.h"

#include <algorithm>
#include <cstring>

#include "advert/artwork.h"
#include "platform/vga.h"

namespace {

// Stars, the logo greys from brightest to darkest, three violets nothing
// draws, the line, the scroller and the sky.
constexpr uint8_t kEffectColours[16][3] = {
    {15, 15, 15}, {10, 10, 10}, {45, 45, 45}, {40, 40, 40}, {35, 35, 35}, {30, 30, 30},
    {25, 25, 25}, {20, 20, 20}, {15, 15, 15}, {10, 10, 10}, {30, 0, 30},  {20, 0, 20},
    {10, 0, 10},  {0, 0, 0},    {40, 0, 40},  {0, 0, 0},
};

// The program's data segment, where the palette table lies for the BIOS.
constexpr FarPtr kPaletteTableHome{0x1000, 0x0000};

}  // namespace

void BuildPalette(PaletteTable& table) {
  std::copy(kPictureColours.begin(), kPictureColours.end(), table.begin());
  std::fill(table.begin() + kPictureColours.size(), table.end(), 0);
}

void PatchPalette(PaletteTable& table) {
  std::fill_n(table.begin(), 3, 0);
  for (int i = 0; i < 16; ++i) std::copy_n(kEffectColours[i], 3, table.begin() + 3 * (240 + i));
}

void UploadPalette(Advert& a, PaletteTable& table) {
  std::memcpy(MemoryAt(a.machine, kPaletteTableHome), table.data(), table.size());
  Registers r;
  r.ax = 0x1012;
  r.bx = 0;
  r.cx = 256;
  r.es = kPaletteTableHome.segment;
  r.dx = kPaletteTableHome.offset;
  Intr(a.machine, 0x10, r);
}

void DrawPicture(Advert& a) {
  std::copy(kPicture.begin(), kPicture.end(), FrameBuffer(a.machine) + 50 * kScreenWidth);
}

// The bar stands in the logo's left column, one row taller than the body;
// neither is drawn inside the picture band, and the body stops at the right
// edge of the screen.
void DrawCornerLogo(Advert& a, int16_t column, int16_t row) {
  uint8_t* screen = FrameBuffer(a.machine);
  if (row < 44 || row > 150)
    for (int r = row; r <= row + 6; ++r) PutPixel(screen, r * kScreenWidth + column, kSkyColour);
  for (int i = 1; i <= kLogoHeight; ++i) {
    int r = row + i;
    if (r >= 49 && r <= 150) continue;
    for (int j = 1; j <= kLogoWidth && column + j < kScreenWidth; ++j)
      PutPixel(screen, r * kScreenWidth + column + j, kCornerLogo[(i - 1) * kLogoWidth + (j - 1)]);
  }
}
