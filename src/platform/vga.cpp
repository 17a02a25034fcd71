#include "platform/vga.h"

#include <algorithm>

#include "platform/clock.h"

namespace {

void SetEntry(Machine& m, int i, uint8_t r, uint8_t g, uint8_t b) {
  m.vga.dac[i] = {static_cast<uint8_t>(r & 63), static_cast<uint8_t>(g & 63),
                  static_cast<uint8_t>(b & 63)};
  m.vga.dac_rgb[i] = DacRgb(m.vga.dac[i][0], m.vga.dac[i][1], m.vga.dac[i][2]);
}

// Twenty-four hues round the colour wheel, from blue over magenta, red,
// yellow, green and cyan back to blue, at five levels from `l[0]` to `l[4]`.
void HueRing(Machine& m, int first, const uint8_t (&l)[5]) {
  int i = first;
  for (int s = 0; s < 4; ++s) SetEntry(m, i++, l[s], l[0], l[4]);
  for (int s = 0; s < 4; ++s) SetEntry(m, i++, l[4], l[0], l[4 - s]);
  for (int s = 0; s < 4; ++s) SetEntry(m, i++, l[4], l[s], l[0]);
  for (int s = 0; s < 4; ++s) SetEntry(m, i++, l[4 - s], l[4], l[0]);
  for (int s = 0; s < 4; ++s) SetEntry(m, i++, l[0], l[4], l[s]);
  for (int s = 0; s < 4; ++s) SetEntry(m, i++, l[0], l[4 - s], l[4]);
}

}  // namespace

void DacLoad(Machine& m, int first, int count, const uint8_t* rgb) {
  m.vga.retrace_used = true;
  for (int i = 0; i < count && first + i < 256; ++i)
    SetEntry(m, first + i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

void DacLoadDefault(Machine& m) {
  static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  static const uint8_t rings[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int i = 0; i < 16; ++i)
    SetEntry(m, i, kTextColours[i][0], kTextColours[i][1], kTextColours[i][2]);
  for (int i = 0; i < 16; ++i) SetEntry(m, 16 + i, greys[i], greys[i], greys[i]);
  for (int g = 0; g < 9; ++g) HueRing(m, 32 + 24 * g, rings[g]);
  for (int i = 248; i < 256; ++i) SetEntry(m, i, 0, 0, 0);
}

uint8_t* FrameBuffer(Machine& m) {
  m.vga.retrace_used = true;
  return MemoryAt(m, kFrameBuffer);
}

void ShowRetraceFrame(Machine& m) {
  uint64_t now = ClockNow(m);
  uint64_t retrace = now / kRefreshPeriodNs;
  if (m.vga.shown_retrace == retrace) return;
  m.vga.shown_retrace = retrace;
  if (m.host) m.host->ShowFrame(m);
  m.vga.retrace_used = false;
}

uint8_t ReadInputStatus(Machine& m) {
  uint64_t now = ClockNow(m);
  // A retrace already shown lasts until the program draws: a host that wakes
  // late from its sleep to the retrace, or takes a while to show the frame,
  // must not make the program's second read miss it.
  bool shown = m.vga.shown_retrace == now / kRefreshPeriodNs;
  bool under_way = shown ? !m.vga.retrace_used : now % kRefreshPeriodNs < kRetraceLengthNs;
  if (!under_way) WaitUntil(m, (now / kRefreshPeriodNs + 1) * kRefreshPeriodNs);
  ShowRetraceFrame(m);
  return 0x09;
}

void ShowStep(Machine& m) {
  uint64_t start = (ClockNow(m) / kRefreshPeriodNs + 1) * kRefreshPeriodNs;
  WaitUntil(m, start);
  ShowRetraceFrame(m);
  WaitUntil(m, start + kRetraceLengthNs);
  m.vga.retrace_used = true;  // the step's retrace is over
}
