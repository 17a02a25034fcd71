// The frames ffmpeg reads, made from the screen's pixels (palette indices,
// 320 x 200) and the DAC's colours (0xRRGGBB): pure, so that each is tested
// apart from ffmpeg.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

// The MP4's frame: each screen pixel 5 x 6 (the smallest whole scale with
// square pixels at 4:3).
inline constexpr int kMp4ScaleX = 5, kMp4ScaleY = 6;
inline constexpr int kMp4Width = kScreenWidth * kMp4ScaleX;
inline constexpr int kMp4Height = kScreenHeight * kMp4ScaleY;
// The GIF's frame: each pixel 2 wide and 2 or 3 tall.
inline constexpr int kGifWidth = 640, kGifHeight = 480;

// yuv420p, BT.709 at studio range.
void BuildYuv(const uint8_t* screen, const uint32_t* dac, std::vector<uint8_t>& frame);
// ffmpeg's raw pal8 frame: the pixels as palette indices, then 256 native
// 0xAARRGGBB words. `gif` scales it to the GIF's size.
void BuildPal8(const uint8_t* screen, const uint32_t* dac, bool gif, std::vector<uint8_t>& frame);
