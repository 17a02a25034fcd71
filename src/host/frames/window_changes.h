// What changed in the frame since the window last took it, in tiles of 4 x 2
// pixels: found once per displayed frame, at the retrace, and given to the
// window as a few rectangles. Smaller tiles cost the finding a little and
// save the X server a quarter of its work, which is copying the pixels of
// every tile that changed, most of them unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/frames/window_pixels.h"
#include "platform/machine.h"

inline constexpr int kTileWidth = 4;
inline constexpr int kTileHeight = 2;
inline constexpr int kTilesAcross = kScreenWidth / kTileWidth;
inline constexpr int kTilesDown = kScreenHeight / kTileHeight;

// Tiles changed since the window last showed the frame; several retraces may
// pass before it does, so changes gather until cleared.
struct FrameChanges {
  std::array<uint8_t, kTilesAcross * kTilesDown> changed{};
  bool any = false;
};

// Copies into `kept` (the frame as last taken) the tiles of `frame` that
// differ from it and marks them.
void TakeChanges(const uint8_t* frame, uint8_t* kept, FrameChanges& changes);
// Marks every tile, for a picture that must be made again whole.
void MarkAll(FrameChanges& changes);
void ClearChanges(FrameChanges& changes);
// The marked tiles as rectangles of frame pixels: runs along each tile row,
// a run joined with the one under it where both span the same columns.
void ChangedRects(const FrameChanges& changes, std::vector<WindowRect>& rects);
