/*
 * Finds which tiles of a frame differ from a kept copy and gathers them into rectangles to
 * repaint. TakeChanges updates the copy as it marks tiles and leaves earlier marks standing, so
 * changes add up over several frames until ClearChanges. ChangedRects only reads the marks.
 */
#include "host/window_changes.h"

#include <cstdint>
#include <algorithm>
#include <cstring>

namespace {

uint64_t Eight(const uint8_t* p) {
  // Copied, as `p` need not be aligned for a 64-bit read.
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool TileDiffers(const uint8_t* a, const uint8_t* b) {
  uint64_t d = 0;
  // One 64-bit compare per row, so a tile must be 8 pixels wide.
  for (int r = 0; r < kTileHeight; ++r) d |= Eight(a + r * kScreenWidth) ^ Eight(b + r * kScreenWidth);
  return d != 0;
}

void CopyTile(const uint8_t* from, uint8_t* to) {
  for (int r = 0; r < kTileHeight; ++r)
    std::memcpy(to + r * kScreenWidth, from + r * kScreenWidth, kTileWidth);
}

}  // namespace

void TakeChanges(const uint8_t* frame, uint8_t* kept, FrameChanges& changes) {
  for (int ty = 0; ty < kTilesDown; ++ty) {
    size_t row = size_t(ty) * kTileHeight * kScreenWidth;
    // Most tile rows are as they were: one compare of the whole row first.
    if (std::memcmp(frame + row, kept + row, kTileHeight * kScreenWidth) == 0) continue;
    for (int tx = 0; tx < kTilesAcross; ++tx) {
      size_t at = row + size_t(tx) * kTileWidth;
      if (!TileDiffers(frame + at, kept + at)) continue;
      CopyTile(frame + at, kept + at);
      changes.changed[ty * kTilesAcross + tx] = 1;
      changes.any = true;
    }
  }
}

void MarkAll(FrameChanges& changes) {
  changes.changed.fill(1);
  changes.any = true;
}

void ClearChanges(FrameChanges& changes) {
  changes.changed.fill(0);
  changes.any = false;
}

void ChangedRects(const FrameChanges& changes, std::vector<WindowRect>& rects) {
  rects.clear();
  // The rects that reach down to the row above; a row has at most one run
  // in every other tile.
  constexpr int kMostRuns = (kTilesAcross + 1) / 2;
  // Indices, not pointers: push_back may move the rectangles.
  size_t open[kMostRuns], next[kMostRuns];
  int opened = 0;
  for (int ty = 0; ty < kTilesDown; ++ty) {
    int nexts = 0;
    const uint8_t* row = &changes.changed[ty * kTilesAcross];
    for (int tx = 0; tx < kTilesAcross;) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < kTilesAcross && row[end]) ++end;
      WindowRect run{tx * kTileWidth, ty * kTileHeight, (end - tx) * kTileWidth, kTileHeight};
      size_t joined = rects.size();
      // Joins only on the same left edge and width: tiles 2 to 4 marked in three rows running give
      // one rectangle, but 2 to 5 in the third row start a new one.
      for (int i = 0; i < opened; ++i)
        if (rects[open[i]].x == run.x && rects[open[i]].w == run.w) joined = open[i];
      if (joined == rects.size())
        rects.push_back(run);
      else
        rects[joined].h += kTileHeight;
      next[nexts++] = joined;
      tx = end;
    }
    // A row without runs leaves none open, so equal runs above and below it stay apart.
    std::copy(next, next + nexts, open);
    opened = nexts;
  }
}
