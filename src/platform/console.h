// The text console over text memory and the BIOS cursor: the operations a
// DOS program gets from its run time's console unit. Positions are 1-based
// (column 1..80, row 1..25). Every byte written is a glyph; a line end is
// its own operation.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"

// Foreground 0..15 keeping the background; a value above 15 adds blinking.
void TextColor(Machine& m, uint8_t colour);
// Background 0..7 keeping the foreground; only the low three bits count.
void TextBackground(Machine& m, uint8_t colour);
uint8_t TextAttr(const Machine& m);
void SetTextAttr(Machine& m, uint8_t attr);

// Writes at the cursor in the current attribute, advancing; after column 80
// the cursor goes to column 1 of the next row, and below row 25 the screen
// scrolls up one row (the new row blank in the current attribute).
void WriteChar(Machine& m, uint8_t ch);
void WriteText(Machine& m, std::string_view text);
// Cursor to column 1 of the next row, scrolling at the bottom.
void WriteLineEnd(Machine& m);

// Both clear in the current attribute. ClrScr homes the cursor; ClrEol
// leaves it where it is.
void ClrScr(Machine& m);
void ClrEol(Machine& m);

// A position outside the 80x25 screen is ignored.
void GotoXY(Machine& m, int column, int row);
int WhereX(const Machine& m);
int WhereY(const Machine& m);

// The active text memory: B000:0000 in mode 7, B800:0000 otherwise.
FarPtr TextMemory(const Machine& m);
// Character and attribute of one cell, 1-based.
uint8_t CellChar(const Machine& m, int column, int row);
uint8_t CellAttr(const Machine& m, int column, int row);
// True when the BIOS cursor shape is visible (start line without bit 5).
bool CursorVisible(const Machine& m);
