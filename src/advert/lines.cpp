// Each line keeps a save-under buffer, indexed by column for the horizontal
// line and by row for the vertical one. 254, the scroller's colour, marks an
// entry with nothing saved: a line never covers a scroller dot, so it has a
// gap there and writes nothing back.
#include "advert/lines.h"

#include "platform/vga.h"

void ResetLineBuffers(Advert& a) {
  a.HorizontalLineBuffer.fill(kNothingSaved);
  a.VerticalLineBuffer.fill(kNothingSaved);
}

// Restores in the reverse order of drawing, so the crossing point ends with
// the pixel that lay there before either line.
void DrawLines(Advert& a, int16_t oldRow, int16_t newRow, int16_t oldColumn, int16_t newColumn) {
  uint8_t* screen = FrameBuffer(a.machine);
  auto pixel = [screen](int column, int row) -> uint8_t& {
    return screen[row * kScreenWidth + column];
  };
  for (int r = kBandTop; r <= kBandBottom; ++r)
    if (a.VerticalLineBuffer[r] != kNothingSaved) pixel(oldColumn, r) = a.VerticalLineBuffer[r];
  for (int c = 0; c < kScreenWidth; ++c)
    if (a.HorizontalLineBuffer[c] != kNothingSaved) pixel(c, oldRow) = a.HorizontalLineBuffer[c];
  for (int c = 0; c < kScreenWidth; ++c) {
    uint8_t& p = pixel(c, newRow);
    a.HorizontalLineBuffer[c] = p;
    if (p != kNothingSaved) p = kLineColour;
  }
  for (int r = kBandTop; r <= kBandBottom; ++r) {
    uint8_t& p = pixel(newColumn, r);
    a.VerticalLineBuffer[r] = p;
    if (p != kNothingSaved) p = kLineColour;
  }
}

// The horizontal line bounces between rows 50 and 150, one row a frame; the
// vertical one between columns 1 and 319, two columns a frame.
void MoveLines(Advert& a) {
  a.OldRow = a.NewRow;
  a.NewRow = a.RowRising ? a.NewRow - 1 : a.NewRow + 1;
  if (a.NewRow == kBandBottom) a.RowRising = true;
  if (a.NewRow == kBandTop) a.RowRising = false;

  a.OldColumn = a.NewColumn;
  a.NewColumn = a.ColumnFalling ? a.NewColumn - 2 : a.NewColumn + 2;
  if (a.NewColumn >= 319) a.ColumnFalling = true;
  if (a.NewColumn <= 1) a.ColumnFalling = false;
}
