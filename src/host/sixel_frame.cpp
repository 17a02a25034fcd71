/*
 * Works out which terminal cells show something out of date and draws them again as a few
 * rectangular sixel images. SixelViewStart sets the placement and asks for a full picture,
 * SixelViewTake gathers changed tiles, and SixelViewDraw adds tiles hit by colour changes, maps
 * tiles to cells and joins the cells into rectangles. The placement must be set before a draw,
 * which uses up the gathered changes.
 */
#include "host/sixel_frame.h"

#include <algorithm>

namespace {

// Rounded up, so a cell the picture only partly covers counts: 1280 pixels over cells of 9 make
// 143, the last holding two pixels.
int CellsAcross(const SixelPlacement& at) {
  return (SixelWidth(at.scale) + at.cell_w - 1) / at.cell_w;
}
int CellsDown(const SixelPlacement& at) {
  return (SixelHeight(at.scale) + at.cell_h - 1) / at.cell_h;
}

// Pixels whose colour register changed need drawing again, as their tiles.
void MarkColourChanges(SixelView& view, const uint8_t* frame, const SixelDac& dac) {
  std::array<bool, 256> changed{};
  bool any = false;
  for (size_t i = 0; i < dac.size(); ++i) any |= changed[i] = dac[i] != view.sent[i];
  if (!any) return;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (changed[frame[y * kScreenWidth + x]]) {
        view.changes.changed[(y / kTileHeight) * kTilesAcross + x / kTileWidth] = 1;
        view.changes.any = true;
      }
}

// The cells that changed tiles fall in.
void MarkCells(SixelView& view) {
  const SixelPlacement& at = view.at;
  int across = CellsAcross(at);
  view.cells.assign(size_t(across) * CellsDown(at), 0);
  for (int ty = 0; ty < kTilesDown; ++ty)
    for (int tx = 0; tx < kTilesAcross; ++tx) {
      if (!view.changes.changed[ty * kTilesAcross + tx]) continue;
      // The ends are one past the tile's last pixel, hence the - 1 below: pixels 32 to 63 over
      // cells 10 wide touch cells 3 to 6.
      int x0 = tx * kTileWidth * at.scale.x, x1 = (tx + 1) * kTileWidth * at.scale.x;
      int y0 = ty * kTileHeight * at.scale.y, y1 = (ty + 1) * kTileHeight * at.scale.y;
      for (int cy = y0 / at.cell_h; cy <= (y1 - 1) / at.cell_h; ++cy)
        for (int cx = x0 / at.cell_w; cx <= (x1 - 1) / at.cell_w; ++cx)
          view.cells[size_t(cy) * across + cx] = 1;
    }
}

// One image for the cells from `first` to `last` of cell rows `top` to
// `bottom`, placed by moving the cursor there.
void DrawCells(const SixelView& view, const uint8_t* frame, const SixelDac& dac, int top,
               int bottom, int first, int last, std::string& out) {
  const SixelPlacement& at = view.at;
  SixelRect r;
  r.x = first * at.cell_w;
  r.y = top * at.cell_h;
  // The last cell may reach beyond the picture, so the size is cut at the picture's edge.
  r.w = std::min((last + 1) * at.cell_w, SixelWidth(at.scale)) - r.x;
  r.h = std::min((bottom + 1) * at.cell_h, SixelHeight(at.scale)) - r.y;
  out += "\x1b[" + std::to_string(at.row + top) + ';' + std::to_string(at.column + first) + 'H';
  SixelImage(frame, dac, at.scale, r, out);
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
  // Stored even when nothing is drawn: a changed colour that no pixel shows needs no image, and a
  // later image defines the registers it uses.
  view.sent = dac;
  if (!view.changes.any) return;
  // The cells are derived from the tiles, so this has to come before the tiles are cleared.
  MarkCells(view);
  ClearChanges(view.changes);
  // Each row's runs of changed cells, a gap of one cell drawn with them
  // (cheaper than an image's start), a run joined with the rows below that
  // have the same run.
  int across = CellsAcross(view.at), down = CellsDown(view.at);
  auto cell = [&](int cy, int cx) { return view.cells[size_t(cy) * across + cx] != 0; };
  for (int cy = 0; cy < down; ++cy) {
    for (int cx = 0; cx < across;) {
      if (!cell(cy, cx)) {
        ++cx;
        continue;
      }
      int last = cx;
      // `last` moves only onto changed cells, so a run never ends in a gap: with cells 1 0 1 0 0 1
      // the first run is 0 to 2 and cell 5 starts another.
      for (int next = cx + 1;
           next < across && (cell(cy, next) || (next + 1 < across && cell(cy, next + 1))); ++next)
        last = cell(cy, next) ? next : last;
      int bottom = cy;
      // The row must have every cell from cx to last changed, bridged gaps included, and none
      // changed just outside; a wider run is left to be drawn as its own image.
      auto same_run = [&](int row) {
        for (int x = cx; x <= last; ++x)
          if (!cell(row, x)) return false;
        return (cx == 0 || !cell(row, cx - 1)) && (last + 1 == across || !cell(row, last + 1));
      };
      while (bottom + 1 < down && same_run(bottom + 1)) ++bottom;
      // The joined rows are cleared so that the outer loop does not draw them again; row cy needs
      // no clearing, as cx jumps past the run.
      for (int row = cy + 1; row <= bottom; ++row)
        std::fill(view.cells.begin() + row * across + cx,
                  view.cells.begin() + row * across + last + 1, 0);
      DrawCells(view, frame, dac, cy, bottom, cx, last, out);
      cx = last + 1;
    }
  }
}
