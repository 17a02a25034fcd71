// Cursor placement, cursor shape, adapter detection and the mouse-driver
// probe. Every cursor operation goes to the console unless a virtual screen
// is active.
#pragma once

#include <cstdint>

#include "request/vorn_ask.h"

void DetectAdapter(VornAsk& s);
bool IsEgaOrVga(VornAsk& s);
bool MouseDetect(VornAsk& s);

struct CursorInfo {
  uint8_t column = 0, row = 0, start_line = 0, end_line = 0;
};
CursorInfo GetCursorInfo(VornAsk& s);
void SetCursorShape(VornAsk& s, uint8_t start_line, uint8_t end_line);
void CursorOn(VornAsk& s);
void CursorOff(VornAsk& s);

void ScreenGotoXY(VornAsk& s, uint8_t column, uint8_t row);
uint8_t ScreenWhereX(VornAsk& s);
uint8_t ScreenWhereY(VornAsk& s);

// The start-up steps, in their order: adapter, mouse, virtual-screen table
// and one look at the console cursor.
void ScreenStartup(VornAsk& s);
