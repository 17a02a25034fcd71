// A displayed frame as a canvas takes it: RGBA bytes, each palette index
// through the DAC's 8-bit colours, alpha opaque.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

inline constexpr int kFramePixels = kScreenWidth * kScreenHeight;

// The canvas's picture and the frame and DAC it shows.
struct RgbaFrame {
  std::array<uint32_t, kFramePixels> pixels{};  // in memory each is R, G, B, A
  std::array<uint8_t, kFramePixels> shown{};
  std::array<uint32_t, 256> shown_dac{};
  bool valid = false;
};

// Brings `out` up to `frame` under `dac_rgb`. Under the same DAC only the
// pixels that changed are converted, eight at a time: from one frame of the
// advertisement to the next that is some 2,000 of the 64,000.
void FrameToRgba(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb, RgbaFrame& out);
