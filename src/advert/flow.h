// advert's main program and frame loop, the bouncing lines, the mode set and
// the retrace wait.
#pragma once

#include <cstdint>

#include "advert/advert.h"

// Start-up, frame loop, transition, fade, text mode, Halt(0).
[[noreturn]] void AdvertMain(Advert& a);

void SetVideoMode(Advert& a, uint8_t mode);
void WaitRetrace(Advert& a);
void ResetLineBuffers(Advert& a);
void DrawLines(Advert& a, int16_t oldRow, int16_t newRow, int16_t oldColumn, int16_t newColumn);
// One frame's step of both lines: old := new, new moves on, turning at the ends.
void MoveLines(Advert& a);
