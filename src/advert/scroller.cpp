// The sine scroller: the two scroll texts, one character after another, as
// dotted ROM-font letters travelling right to left along a standing wave.
//
// Every set bit of a glyph becomes one particle in a ring of 641 slots; a
// particle is its column (0 or less: inactive) and its row within the letter.
// A particle's pixel is the wave's row at its column plus that row offset.
// The pixel under each particle is kept in the save buffer, addressed by
// screen offset, with 254 meaning nothing to put back; protected colours
// 242..253 (logos, lines) are never drawn over.
#include "advert/scroller.h"

#include <cmath>

#include "platform/vga.h"

namespace {

constexpr size_t kScrollTextLimit = 80;
// The logos' greys, 250..252 which nothing draws, and the lines.
constexpr uint8_t kFirstProtected = kFirstLogoColour;
constexpr uint8_t kLastProtected = kLineColour;
constexpr int kParticleSpeed = 3;
constexpr int kEmitCadence = 32;
constexpr int kSaveOrigin = kSaveFirstRow * kScreenWidth;

// 3.141, not pi: the wave's rows are those of the original table.
constexpr double kWaveStep = 3.141 / 140;

int ParticleOffset(const Advert& a, int column, int rowOffset) {
  return (rowOffset + a.WaveTable[column]) * kScreenWidth + column;
}

bool IsProtected(uint8_t colour) { return colour >= kFirstProtected && colour <= kLastProtected; }

void EraseParticle(Advert& a, uint8_t* screen, int column, int rowOffset) {
  int o = ParticleOffset(a, column, rowOffset);
  uint8_t saved = a.SaveBuffer[o - kSaveOrigin];
  if (saved != kNothingSaved) screen[o] = saved;
}

void DrawParticle(Advert& a, uint8_t* screen, int column, int rowOffset) {
  int o = ParticleOffset(a, column, rowOffset);
  uint8_t p = screen[o];
  if (IsProtected(p)) {
    a.SaveBuffer[o - kSaveOrigin] = kNothingSaved;
    return;
  }
  a.SaveBuffer[o - kSaveOrigin] = p;
  screen[o] = kScrollerColour;
}

// Glyph row g of character c; the ROM table ends at 127, so anything above
// shows as a blank.
uint8_t GlyphRow(const Advert& a, uint8_t c, int g) {
  if (c > 127) return 0;
  FarPtr row{kRomFont.segment, static_cast<uint16_t>(kRomFont.offset + 8 * c + g)};
  return PeekByte(a.machine, row);
}

}  // namespace

void SetScrollText(std::string& text, std::string_view value) {
  text.assign(value.substr(0, kScrollTextLimit));
}

void ScrollerInit(Advert& a) {
  a.CombinedLength = static_cast<int16_t>(a.ScrollText1.size() + a.ScrollText2.size());
  a.ParticleColumn.fill(-1);
  for (int i = 0; i < kWaveEntries; ++i)
    a.WaveTable[i] = static_cast<int16_t>(std::round(std::sin(i * kWaveStep) * 35 + 100));
  a.WriteIndex = 0;
  a.ScrollPosition = 1;
}

uint8_t NextScrollChar(Advert& a) {
  // Two empty texts never occur; should they, the walk shows blanks.
  if (a.CombinedLength <= 0) return ' ';
  if (a.ScrollPosition > a.CombinedLength) a.ScrollPosition = 1;
  int p = a.ScrollPosition;
  int first = static_cast<int>(a.ScrollText1.size());
  a.ScrollPosition = static_cast<int16_t>(p + 1);
  if (p <= first) return static_cast<uint8_t>(a.ScrollText1[p - 1]);
  // A text cut short since ScrollerInit leaves positions past its end: blank.
  size_t second = static_cast<size_t>(p - first - 1);
  return second < a.ScrollText2.size() ? static_cast<uint8_t>(a.ScrollText2[second]) : ' ';
}

void EmitGlyph(Advert& a) {
  uint8_t c = NextScrollChar(a);
  for (int g = 0; g < 8; ++g) {
    uint8_t bits = GlyphRow(a, c, g);
    for (int b = 0; b < 8; ++b) {
      if (!(bits & (1 << b))) continue;
      // A letter's dots stand two pixels apart, and it enters from beyond
      // the right edge: bit 7, the glyph's leftmost dot, starts at 320, the
      // first column off the screen, and bit 0 at 334.
      a.ParticleColumn[a.WriteIndex] = static_cast<int16_t>(334 - 2 * b);
      a.ParticleRowOffset[a.WriteIndex] = static_cast<int16_t>(2 * g);
      a.WriteIndex =
          static_cast<int16_t>(a.WriteIndex == kParticleSlots - 1 ? 0 : a.WriteIndex + 1);
    }
  }
}

void ScrollerStep(Advert& a) {
  if (a.FrameCounter % kEmitCadence == 0) EmitGlyph(a);
  uint8_t* screen = FrameBuffer(a.machine);
  for (int j = 0; j < kParticleSlots; ++j) {
    int x = a.ParticleColumn[j];
    if (x <= 0) continue;
    int d = a.ParticleRowOffset[j];
    if (x < kScreenWidth) EraseParticle(a, screen, x, d);
    x -= kParticleSpeed;
    a.ParticleColumn[j] = static_cast<int16_t>(x);
    if (x > 0 && x < kScreenWidth) DrawParticle(a, screen, x, d);
  }
}
