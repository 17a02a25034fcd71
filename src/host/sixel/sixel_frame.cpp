#include "host/sixel/sixel_frame.h"

#include <algorithm>

namespace {

// Pixels whose colour register changed need drawing again, as their tiles.
void MarkColourChanges(SixelView& view, const uint8_t* frame, const SixelDac& dac) {
  std::array<bool, 256> changed{};
  bool any = false;
  for (size_t i = 0; i < dac.size(); ++i) any |= changed[i] = dac[i] != view.sent[i];
  if (!any) return;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (changed[frame[y * kScreenWidth + x]])
        MarkTile(view.changes, x / kTileWidth, y / kTileHeight);
}

// The cells holding the changed tiles, as a box of cells.
struct CellBox {
  int left, top, right, bottom;  // inclusive
};

CellBox ChangedCells(const SixelView& view) {
  const SixelPlacement& at = view.at;
  int left = kTilesAcross, right = -1, top = kTilesDown, bottom = -1;
  for (int ty = 0; ty < kTilesDown; ++ty)
    for (int tx = 0; tx < kTilesAcross; ++tx)
      if (TileChanged(view.changes, tx, ty)) {
        left = std::min(left, tx);
        right = std::max(right, tx);
        top = std::min(top, ty);
        bottom = std::max(bottom, ty);
      }
  return {left * kTileWidth * at.scale.x / at.cell_w, top * kTileHeight * at.scale.y / at.cell_h,
          ((right + 1) * kTileWidth * at.scale.x - 1) / at.cell_w,
          ((bottom + 1) * kTileHeight * at.scale.y - 1) / at.cell_h};
}

}  // namespace

int SixelWidth(const SixelScale& s) { return kScreenWidth * s.x; }
int SixelHeight(const SixelScale& s) { return kScreenHeight * s.y; }

void SixelViewStart(SixelView& view, const SixelPlacement& at) {
  view.at = at;
  view.whole = true;
  ClearChanges(view.changes);
}

void SixelViewTake(SixelView& view, const uint8_t* frame) {
  TakeChanges(frame, view.kept.data(), view.changes);
}

void SixelViewDraw(SixelView& view, const uint8_t* frame, const SixelDac& dac, std::string& out) {
  if (view.whole) {
    MarkAll(view.changes);
  } else {
    MarkColourChanges(view, frame, dac);
  }
  view.whole = false;
  view.sent = dac;
  if (!view.changes.any) return;
  // One image from the cell where the changes begin, holding only the
  // changed tiles' pixels (or every pixel of its cells): an image starts
  // where the cursor is, and each image defines its colours again.
  const SixelPlacement& at = view.at;
  CellBox box = ChangedCells(view);
  SixelRect r;
  r.x = box.left * at.cell_w;
  r.y = box.top * at.cell_h;
  r.w = std::min((box.right + 1) * at.cell_w, SixelWidth(at.scale)) - r.x;
  r.h = std::min((box.bottom + 1) * at.cell_h, SixelHeight(at.scale)) - r.y;
  out +=
      "\x1b[" + std::to_string(at.row + box.top) + ';' + std::to_string(at.column + box.left) + 'H';
  SixelImage(frame, dac, at.scale, r, out, view.cells_whole ? nullptr : &view.changes);
  ClearChanges(view.changes);
}
