// What changed in the frame since the window last took it, in tiles of 4 x 2
// pixels: found once per displayed frame, at the retrace, and given to the
// window as a few rectangles. Smaller tiles cost the finding a little and
// save the X server a quarter of its work, which is copying the pixels of
// every tile that changed, most of them unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/frames/frame_pixels.h"
#include "platform/machine.h"

inline constexpr int kTileWidth = 4;
inline constexpr int kTileHeight = 2;
inline constexpr int kTilesAcross = kScreenWidth / kTileWidth;
inline constexpr int kTilesDown = kScreenHeight / kTileHeight;

// A bit for each tile of a tile row, lowest tile in the lowest bit.
inline constexpr int kMarkWordsPerRow = (kTilesAcross + 63) / 64;

// Tiles changed since the window last showed the frame; several retraces may
// pass before it does, so changes gather until cleared. Bits, not bytes: the
// marks are read and cleared at every retrace, from caches the sleep between
// retraces has emptied.
struct FrameChanges {
  std::array<uint64_t, kTilesDown * kMarkWordsPerRow> changed{};
  bool any = false;
};

inline bool TileChanged(const FrameChanges& c, int tx, int ty) {
  return (c.changed[ty * kMarkWordsPerRow + tx / 64] >> (tx % 64)) & 1;
}
inline void MarkTile(FrameChanges& c, int tx, int ty) {
  c.changed[ty * kMarkWordsPerRow + tx / 64] |= uint64_t(1) << (tx % 64);
  c.any = true;
}

// Copies into `kept` (the frame as last taken) the tiles of `frame` that
// differ from it and marks them.
void TakeChanges(const uint8_t* frame, uint8_t* kept, FrameChanges& changes);
// Marks every tile, for a picture that must be made again whole.
void MarkAll(FrameChanges& changes);
void ClearChanges(FrameChanges& changes);
// The marked tiles as rectangles of frame pixels: runs along each tile row,
// a run joined with the one under it where both span the same columns.
void ChangedRects(const FrameChanges& changes, std::vector<WindowRect>& rects);
