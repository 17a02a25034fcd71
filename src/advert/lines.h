// The horizontal and the vertical line of the frame loop.
#pragma once

#include <cstdint>

#include "advert/advert.h"

// The rows the horizontal line bounces between, and the vertical line's span.
inline constexpr int kBandTop = 50;
inline constexpr int kBandBottom = 150;

void ResetLineBuffers(Advert& a);
void DrawLines(Advert& a, int16_t oldRow, int16_t newRow, int16_t oldColumn, int16_t newColumn);
// One frame's step of both lines: old := new, new moves on, turning at the ends.
void MoveLines(Advert& a);
