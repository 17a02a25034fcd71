#include "host/frames/frame_changes.h"

#include <algorithm>
#include <bit>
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

// The first tile from `tx` on in the row's marks that is marked (`set`) or
// not; kTilesAcross where none is.
int NextMark(const uint64_t* row, int tx, bool set) {
  while (tx < kTilesAcross) {
    uint64_t bits = set ? row[tx / 64] : ~row[tx / 64];
    bits >>= tx % 64;
    if (bits) return std::min(tx + std::countr_zero(bits), kTilesAcross);
    tx = (tx / 64 + 1) * 64;
  }
  return kTilesAcross;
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
        MarkTile(changes, tx + t, ty);
      }
    }
  }
}

void MarkAll(FrameChanges& changes) {
  for (int ty = 0; ty < kTilesDown; ++ty)
    for (int tx = 0; tx < kTilesAcross; ++tx) MarkTile(changes, tx, ty);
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
    const uint64_t* row = &changes.changed[ty * kMarkWordsPerRow];
    for (int tx = NextMark(row, 0, true); tx < kTilesAcross;) {
      int end = NextMark(row, tx, false);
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
      tx = NextMark(row, end, true);
    }
    std::copy(next, next + nexts, open);
    opened = nexts;
  }
}
