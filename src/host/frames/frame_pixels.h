// The window's pixel work, with no display in it: the frame through the DAC
// to 32-bit pixels, scaled to the window, and where in the window it lies.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Mode 13h pixels are 1.2 times as tall as wide: 320 x 200 fills a 4:3 screen.
inline constexpr int kAspectHeight = 240;

// The DAC's colours as ARGB pixels, alpha FF.
std::array<uint32_t, 256> OpaqueColours(const std::array<uint32_t, 256>& dac_rgb);

// One displayed frame as 32-bit ARGB pixels (alpha FF), each palette index
// through the DAC's 8-bit colours.
void FrameToArgb(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb, uint32_t* argb);

// The same for the pixels inside `rects` only, into a 320 x 200 picture.
void ConvertRects(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb,
                  const std::vector<WindowRect>& rects, uint32_t* argb);

// The same, scaled by nearest neighbour into a w x h area of such pixels
// whose rows lie `pitch` bytes apart: what the window shows where no GPU
// scales. With `before`, the frame the area shows now under the same DAC,
// only the pixels that differ are painted. Appends to `painted` the
// rectangles painted, relative to the area.
void ScaleFrame(const uint8_t* frame, const uint8_t* before,
                const std::array<uint32_t, 256>& dac_rgb, uint32_t* pixels, int pitch, int w, int h,
                std::vector<WindowRect>* painted);

// The same for the frame pixels inside `rects` that differ from `shown`, the
// frame the area shows now, which is brought up to date. Without `shown`,
// every pixel inside them: a row at a time and copied down, which costs less
// than finding the few pixels of a changed tile that differ, the rectangles
// being sent whole anyway.
void ScaleRects(const uint8_t* frame, uint8_t* shown, const std::array<uint32_t, 256>& dac_rgb,
                const std::vector<WindowRect>& rects, uint32_t* pixels, int pitch, int w, int h);

// Where frame rectangle `r` shows in a window whose picture lies at `box`.
WindowRect ScaledRect(const WindowRect& r, const WindowRect& box);

// The window's first size on a screen whose usable part is w x h: the
// largest whole multiple of 320 x 240 that fits 90 % of it, up to 960 x 720
// (320 x 240 on a screen smaller still).
WindowRect FirstWindowSize(int w, int h);

// Where the picture lies in a w x h window, centred: the largest whole
// multiple of 320 x 240 that fits, so that every frame column is as wide as
// the next and rows differ by a pixel at most; in a window smaller than
// 320 x 240, the largest 4:3 rectangle.
WindowRect Letterbox(int w, int h);
