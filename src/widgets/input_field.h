// A one-line input field with fill character, mask, colour gradient and
// spinner; returns the typed text.
#pragma once

#include <cstdint>
#include <string>

#include "screen/screen_services.h"

std::string InputField(ScreenServices& s, int16_t foreground, int16_t background,
                       int16_t cycleColours, int16_t showSpinner, int16_t spinnerStyle,
                       int16_t column, int16_t row, int16_t maxLength, uint8_t fillChar,
                       uint8_t maskChar, int16_t masked);

// Advances the gradient's counter (1..10) and returns its colour.
uint8_t CycleStep(uint8_t& counter);

// Animates spinner `style` (1..3) at (x, y) from frame `frame` until a key is
// waiting, then blanks the cell; `frame` is left where the animation stopped.
void RunSpinner(ScreenServices& s, uint8_t x, uint8_t y, int16_t style, uint8_t& frame);
