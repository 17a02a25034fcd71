#pragma once

#include <cstdint>

#include "request/vorn_ask.h"

// A Yes/No choice drawn in place at (column, row); true for Yes.
bool AskYesNo(VornAsk& s, uint8_t column, uint8_t row, uint8_t selectedForeground,
              uint8_t selectedBackground, uint8_t plainForeground);
