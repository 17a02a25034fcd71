// Drawing a frame's changes with the X server's own fills: for each colour
// one XFillRectangles of the rectangles found (window_fills), all flushed
// together, none waited for. Any TrueColor display of 15 bits or more, with
// shared memory or without.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/window/window_fills.h"

struct XFillPresenter {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  unsigned long red_mask = 0, green_mask = 0, blue_mask = 0;
  std::array<uint32_t, 256> dac_rgb{};      // the colours `pixels` were made for
  std::array<unsigned long, 256> pixels{};  // each palette index as the window's pixel
  bool made = false;
  std::vector<XRectangle> rects;
};

// False unless the window's visual is TrueColor of 15 bits or more.
bool XFillOpen(XFillPresenter& p, Display* display, Window window);
void XFillClose(XFillPresenter& p);
// Fills `fills` in the DAC's colours, after all of the w x h window in black
// when `clear`.
void XFillShow(XFillPresenter& p, const ColourFills& fills,
               const std::array<uint32_t, 256>& dac_rgb, bool clear, int w, int h);
