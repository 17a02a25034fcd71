// The displayed frames as sixel images on a terminal: what changed since the
// terminal was last sent a frame, in an image that starts on a character
// cell, since a terminal places an image at the cursor. One image a frame:
// in xterm 379 several small images a frame left stale pieces of the moving
// lines showing. A terminal that keeps one image a cell and shows unset
// pixels as the background (mlterm 3.9) is sent whole cells instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/frames/frame_changes.h"
#include "host/sixel/sixel_encode.h"

// Where the picture lies on the terminal.
struct SixelPlacement {
  SixelScale scale;
  int cell_w = 10, cell_h = 20;  // a character cell in terminal pixels
  int row = 1, column = 1;       // the cell of the picture's top left, from 1
};

// What the terminal shows of the frame.
struct SixelView {
  SixelPlacement at;
  std::vector<uint8_t> kept = std::vector<uint8_t>(size_t(kScreenWidth) * kScreenHeight);
  SixelDac sent{};           // the DAC as the shown pixels were drawn with
  FrameChanges changes;      // tiles changed since the terminal was sent a frame
  bool whole = true;         // the next frame goes whole
  bool cells_whole = false;  // every pixel of the changed cells is sent (mlterm)
};

void SixelViewStart(SixelView& view, const SixelPlacement& at);
// Takes a displayed frame's changes, whether or not it is sent.
void SixelViewTake(SixelView& view, const uint8_t* frame);
// Appends the images that bring the terminal to `frame` under `dac`, the
// frame last taken, and counts the changes as sent.
void SixelViewDraw(SixelView& view, const uint8_t* frame, const SixelDac& dac, std::string& out);

// The picture's size in terminal pixels.
int SixelWidth(const SixelScale& s);
int SixelHeight(const SixelScale& s);
