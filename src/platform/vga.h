// The VGA: mode-13h frame buffer, DAC and the vertical retrace of a 70.086 Hz
// refresh (25.175 MHz / 800 / 449; the retrace covers 2 of the 449 lines).
// At the start of every retrace that the program reaches, the display takes
// the frame buffer and the DAC as they are: one displayed frame.
#pragma once

#include <cstdint>

#include "platform/machine.h"

inline constexpr uint64_t kRefreshPeriodNs = 14268123;  // 359200 / 25.175 MHz
inline constexpr uint64_t kRetraceLengthNs = 63555;     // 1600 / 25.175 MHz

// The sixteen text colours of the VGA's default palette, 6-bit RGB, in DOS
// order (bit 0 blue, bit 1 green, bit 2 red, bit 3 bright; 6 is brown).
inline constexpr uint8_t kTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// A DAC entry as 0xRRGGBB: each 6-bit component to 8 bits, its top bits
// repeated below so that 63 becomes 255.
constexpr uint32_t DacRgb(uint8_t r, uint8_t g, uint8_t b) {
  auto eight = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
  return (eight(r) << 16) | (eight(g) << 8) | eight(b);
}

// Loads `count` DAC registers from 6-bit RGB triples, starting at `first`.
void DacLoad(Machine& m, int first, int count, const uint8_t* rgb);
// The VGA BIOS's default 256-colour palette, loaded by the mode-13h set.
void DacLoadDefault(Machine& m);

// The program's way to video memory. Take it afresh in each operation that
// draws: see ReadInputStatus.
uint8_t* FrameBuffer(Machine& m);

// Input status register 1 at 3DAh: bit 3 while the retrace lasts. A read
// outside the retrace waits until the next one begins.
//
// The emulated CPU does a frame's drawing in no time, where the PCs these
// programs were written for took longer than the 63.6 us retrace, and the
// programs rely on that: a second retrace wait straight after the first
// returns at once, while a wait after drawing waits for the next retrace.
// So once the program has touched video memory or the DAC after a retrace
// was shown, that retrace counts as over for its reads of this register, and
// until then it counts as under way.
uint8_t ReadInputStatus(Machine& m);

// Hands a finished step of unpaced work (a zoom step, a fade step) to the
// display: waits for the next retrace, which shows it, and returns when that
// retrace is over, so every step is seen exactly once.
void ShowStep(Machine& m);

// Shows the frame of the retrace now under way, unless it was shown already.
void ShowRetraceFrame(Machine& m);
