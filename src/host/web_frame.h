// A displayed frame as a canvas takes it: RGBA bytes, each palette index
// through the DAC's 8-bit colours, alpha opaque.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

inline constexpr int kFramePixels = kScreenWidth * kScreenHeight;

// `rgba` holds kFramePixels words; in memory each is R, G, B, A.
void FrameToRgba(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb, uint32_t* rgba);
