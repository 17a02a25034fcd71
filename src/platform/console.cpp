/*
 * Puts characters and attributes straight into the machine's text memory and keeps the cursor in
 * the BIOS data area, so the video interrupt and these functions share one screen and one cursor.
 * Only the current attribute and a count of clears are held apart from that memory. The text base
 * is looked up from the video mode at each access, so a mode change takes effect at once.
 */
#include "platform/console.h"

#include <cstring>

namespace {

uint32_t CellAddress(const Machine& m, int column, int row) {
  // A cell is two bytes, character then attribute, so column 1 of row 2 lies 160 bytes in. The
  // position must already be on the screen, as nothing is checked here.
  return LinearAddress(TextMemory(m)) + 2 * ((row - 1) * kTextColumns + (column - 1));
}

uint8_t* Cell(Machine& m, int column, int row) { return &m.memory[CellAddress(m, column, row)]; }

void FillCells(Machine& m, uint8_t* cell, int count) {
  for (int i = 0; i < count; ++i) {
    cell[2 * i] = ' ';
    cell[2 * i + 1] = m.console.text_attr;
  }
}

void ScrollUp(Machine& m) {
  uint8_t* text = MemoryAt(m, TextMemory(m));
  // Source and destination overlap, hence memmove; the bottom row keeps its old text until it is
  // filled below.
  std::memmove(text, text + 2 * kTextColumns, 2 * kTextColumns * (kTextRows - 1));
  FillCells(m, text + 2 * kTextColumns * (kTextRows - 1), kTextColumns);
}

void SetCursor(Machine& m, int column, int row) {
  m.memory[kBdaCursorColumn] = static_cast<uint8_t>(column - 1);
  m.memory[kBdaCursorRow] = static_cast<uint8_t>(row - 1);
}

}  // namespace

void TextColor(Machine& m, uint8_t colour) {
  uint8_t blink = colour > 15 ? 0x80 : 0;
  // Bit 7 blinks, bits 4 to 6 are the background, bits 0 to 3 the foreground. Colour 20 on
  // attribute 0x17 gives 0x94; a colour up to 15 turns blinking off.
  m.console.text_attr = (m.console.text_attr & 0x70) | (colour & 0x0F) | blink;
}

void TextBackground(Machine& m, uint8_t colour) {
  // The mask 0x8F keeps the blink bit along with the foreground.
  m.console.text_attr = (m.console.text_attr & 0x8F) | ((colour & 0x07) << 4);
}

uint8_t TextAttr(const Machine& m) { return m.console.text_attr; }

void SetTextAttr(Machine& m, uint8_t attr) { m.console.text_attr = attr; }

void WriteChar(Machine& m, uint8_t ch) {
  int column = WhereX(m), row = WhereY(m);
  uint8_t* cell = Cell(m, column, row);
  cell[0] = ch;
  cell[1] = m.console.text_attr;
  // The wrap comes right after the write, not before the next one, so filling column 80 of row 25
  // scrolls the screen immediately.
  if (++column > kTextColumns) {
    column = 1;
    if (++row > kTextRows) {
      row = kTextRows;
      ScrollUp(m);
    }
  }
  SetCursor(m, column, row);
}

void WriteText(Machine& m, std::string_view text) {
  for (char ch : text) WriteChar(m, static_cast<uint8_t>(ch));
}

void WriteLineEnd(Machine& m) {
  int row = WhereY(m) + 1;
  if (row > kTextRows) {
    row = kTextRows;
    ScrollUp(m);
  }
  SetCursor(m, 1, row);
}

void ClrScr(Machine& m) {
  FillCells(m, Cell(m, 1, 1), kTextColumns * kTextRows);
  SetCursor(m, 1, 1);
  ++m.console.clears;
}

void ClrEol(Machine& m) {
  // The count includes the cursor's own cell: 80 in column 1, 1 in column 80.
  FillCells(m, Cell(m, WhereX(m), WhereY(m)), kTextColumns - WhereX(m) + 1);
}

void GotoXY(Machine& m, int column, int row) {
  if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
  SetCursor(m, column, row);
}

int WhereX(const Machine& m) { return m.memory[kBdaCursorColumn] + 1; }

int WhereY(const Machine& m) { return m.memory[kBdaCursorRow] + 1; }

FarPtr TextMemory(const Machine& m) {
  return m.memory[kBdaVideoMode] == 0x07 ? kMonoText : kColourText;
}

uint8_t CellChar(const Machine& m, int column, int row) {
  return m.memory[CellAddress(m, column, row)];
}

uint8_t CellAttr(const Machine& m, int column, int row) {
  return m.memory[CellAddress(m, column, row) + 1];
}

bool CursorVisible(const Machine& m) { return (m.memory[kBdaCursorStart] & 0x20) == 0; }
