#include "host/frames/window_changes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

uint64_t Word(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Frame bytes are compared a word at a time, which holds the rows of several
// tiles side by side, lowest address in the lowest byte.
constexpr int kTilesPerWord = int(sizeof(uint64_t)) / kTileWidth;
constexpr uint64_t kTileBits = kTilesPerWord == 1 ? ~0ull : (1ull << (8 * kTileWidth)) - 1;
static_assert(kTilesAcross % kTilesPerWord == 0);

void CopyTile(const uint8_t* from, uint8_t* to) {
  for (int r = 0; r < kTileHeight; ++r)
    std::memcpy(to + r * kScreenWidth, from + r * kScreenWidth, kTileWidth);
}

}  // namespace

void TakeChanges(const uint8_t* frame, uint8_t* kept, FrameChanges& changes) {
  for (int ty = 0; ty < kTilesDown; ++ty) {
    size_t row = size_t(ty) * kTileHeight * kScreenWidth;
    for (int tx = 0; tx < kTilesAcross; tx += kTilesPerWord) {
      size_t at = row + size_t(tx) * kTileWidth;
      uint64_t differs = 0;
      for (int r = 0; r < kTileHeight; ++r)
        differs |= Word(frame + at + r * kScreenWidth) ^ Word(kept + at + r * kScreenWidth);
      for (int t = 0; differs; ++t, differs >>= 8 * kTileWidth) {
        if (!(differs & kTileBits)) continue;
        CopyTile(frame + at + t * kTileWidth, kept + at + t * kTileWidth);
        changes.changed[ty * kTilesAcross + tx + t] = 1;
        changes.any = true;
      }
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
  // The rects that reach down to the row above, left to right; a row has at
  // most one run in every other tile.
  constexpr int kMostRuns = (kTilesAcross + 1) / 2;
  size_t open[kMostRuns], next[kMostRuns];
  int opened = 0;
  for (int ty = 0; ty < kTilesDown; ++ty) {
    int nexts = 0, above = 0;  // the first open rect not left of this run
    const uint8_t* row = &changes.changed[ty * kTilesAcross];
    for (int tx = 0; tx < kTilesAcross;) {
      if (tx % 8 == 0 && tx + 8 <= kTilesAcross && Word(row + tx) == 0) {
        tx += 8;
        continue;
      }
      if (!row[tx]) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < kTilesAcross && row[end]) ++end;
      WindowRect run{tx * kTileWidth, ty * kTileHeight, (end - tx) * kTileWidth, kTileHeight};
      while (above < opened && rects[open[above]].x < run.x) ++above;
      size_t joined = rects.size();
      if (above < opened && rects[open[above]].x == run.x && rects[open[above]].w == run.w)
        joined = open[above];
      if (joined == rects.size())
        rects.push_back(run);
      else
        rects[joined].h += kTileHeight;
      next[nexts++] = joined;
      tx = end;
    }
    std::copy(next, next + nexts, open);
    opened = nexts;
  }
}
