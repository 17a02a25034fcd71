// Cursor placement, cursor shape, adapter detection and the mouse-driver
// probe. Every cursor operation goes to the console unless a virtual screen
// is active.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

// Cursor routing and what start-up found out about the adapter.
struct ScreenServices {
  explicit ScreenServices(Machine& m) : machine(m) {}
  Machine& machine;
  FarPtr VideoScreen;
  FarPtr ActiveScreen;
  bool IsColour = false;
  bool IsCga = false;
  bool MousePresent = false;
  std::array<FarPtr, 10> VirtualScreens{};  // entries 1..10 at [0..9]
  uint8_t CurrentVirtualScreen = 0;         // 0: none selected
};

void DetectAdapter(ScreenServices& s);
bool IsEgaOrVga(ScreenServices& s);
bool MouseDetect(ScreenServices& s);

struct CursorInfo {
  uint8_t column = 0, row = 0, start_line = 0, end_line = 0;
};
CursorInfo GetCursorInfo(ScreenServices& s);
void SetCursorShape(ScreenServices& s, uint8_t start_line, uint8_t end_line);
void CursorOn(ScreenServices& s);
void CursorOff(ScreenServices& s);

void ScreenGotoXY(ScreenServices& s, uint8_t column, uint8_t row);
uint8_t ScreenWhereX(ScreenServices& s);
uint8_t ScreenWhereY(ScreenServices& s);

// The start-up steps, in their order: adapter, mouse, virtual-screen table
// and one look at the console cursor.
void ScreenStartup(ScreenServices& s);
