// Sixel images of the 320 x 200 indexed frame, scaled by whole pixels: the
// bytes a sixel terminal draws, with the colour registers taken from the DAC.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/frames/frame_changes.h"
#include "platform/machine.h"

// A frame pixel shows as x by y terminal pixels.
struct SixelScale {
  int x = 2, y = 2;
};

// A rectangle of the scaled picture, in terminal pixels from its top left.
struct SixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

using SixelDac = std::array<std::array<uint8_t, 3>, 256>;  // 6-bit components

// A 6-bit DAC component as sixel's percent, rounded to the nearest. A
// terminal that takes the percent back to 8 bits lands within 2 of the
// window's 8-bit colour (the top bits repeated below).
constexpr int SixelPercent(uint8_t v) { return (v * 200 + 63) / 126; }

// Appends the definition of colour register `index` as the DAC holds it.
void SixelRegister(const SixelDac& dac, int index, std::string& out);

// Appends one sixel image of rectangle `r` of the frame scaled by `scale`,
// every pixel of it drawn, or with `only` the pixels of the tiles it marks:
// 0 bits leave the terminal's pixels as they were, so an image drawn over
// the picture sends only what changed. The image sits at the cursor.
//
// Each image defines the registers it uses, as the DAC holds them: xterm
// gives every image registers of its own unless told otherwise, and it
// does not colour pixels already drawn when a register changes (a VT340
// does), so a DAC change reaches the screen as the pixels of its colours
// drawn again.
void SixelImage(const uint8_t* frame, const SixelDac& dac, SixelScale scale, SixelRect r,
                std::string& out, const FrameChanges* only = nullptr);
