// The VGA: mode-13h frame buffer, DAC and the vertical retrace of a 70.086 Hz
// refresh (25.175 MHz / 800 / 449; the retrace covers 2 of the 449 lines).
// At the start of every retrace that the program reaches, the display takes
// the frame buffer and the DAC as they are: one displayed frame.
#pragma once

#include <cstdint>

#include "platform/machine.h"

inline constexpr uint64_t kRefreshPeriodNs = 14268123;  // 359200 / 25.175 MHz
inline constexpr uint64_t kRetraceLengthNs = 63555;     // 1600 / 25.175 MHz

// Loads `count` DAC registers from 6-bit RGB triples, starting at `first`.
void DacLoad(Machine& m, int first, int count, const uint8_t* rgb);
// The VGA BIOS's default 256-colour palette, loaded by the mode-13h set.
void DacLoadDefault(Machine& m);

uint8_t* FrameBuffer(Machine& m);

// Input status register 1 at 3DAh: bit 3 while the retrace lasts. A read
// outside the retrace waits until the next one begins.
uint8_t ReadInputStatus(Machine& m);

// Hands a finished step of unpaced work (a zoom step, a fade step) to the
// display: waits for the next retrace, which shows it, and returns when that
// retrace is over, so every step is seen exactly once.
void ShowStep(Machine& m);

// Shows the frame of the retrace now under way, unless it was shown already.
void ShowRetraceFrame(Machine& m);
