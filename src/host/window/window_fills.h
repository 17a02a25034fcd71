// A frame's changes as filled rectangles of the window, grouped by colour:
// what the X server is asked to draw at a retrace where only some pixels
// changed, so nothing scaled is kept or sent from here. No display in it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/frames/frame_pixels.h"

struct ColourFills {
  // Window rectangles to fill, by palette index; `used` lists the indices
  // that have some, in the order first met.
  std::array<std::vector<WindowRect>, 256> by_colour;
  std::vector<uint8_t> used;
  size_t count = 0;  // rectangles in all
};

void ClearFills(ColourFills& fills);

// For the frame pixels inside `changed` (frame rectangles) that differ from
// `shown`, the frame the window shows now, which is brought up to date: a
// rectangle for each run of one colour along a row (unchanged pixels of the
// colour inside it too), joined with the run of
// the row above where it spans the same columns in the same colour, scaled to
// the picture at `box`. Adds to `fills`. Without `shown`, all of them.
void FindFills(const uint8_t* frame, uint8_t* shown, const std::vector<WindowRect>& changed,
               const WindowRect& box, ColourFills& fills);
