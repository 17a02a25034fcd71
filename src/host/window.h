// The window host: shows the VGA frame buffer in an SDL2 window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine.h"

struct WindowOptions {
  bool fullscreen = false;
  const char* title = "advert";  // the window's title and the name in messages
};

// Runs `program` on a fresh machine shown in a window; returns the exit code.
int RunInWindow(const WindowOptions& options, const std::function<void(Machine&)>& program);

// One displayed frame as 32-bit ARGB pixels (alpha FF), each palette index
// through the DAC's 8-bit colours.
void FrameToArgb(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb, uint32_t* argb);

struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The same, scaled by nearest neighbour into a w x h area of such pixels
// whose rows lie `pitch` bytes apart: what the window shows where no GPU
// scales. With `before`, the frame the area shows now under the same DAC,
// only the pixels that differ are painted. Appends to `painted` the
// rectangles painted, relative to the area.
void ScaleFrame(const uint8_t* frame, const uint8_t* before,
                const std::array<uint32_t, 256>& dac_rgb, uint32_t* pixels, int pitch, int w,
                int h, std::vector<WindowRect>* painted);
