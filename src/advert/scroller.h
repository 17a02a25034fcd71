#pragma once

#include <cstdint>

#include "advert/advert.h"

void ScrollerInit(Advert& a);
void ScrollerStep(Advert& a);
uint8_t NextScrollChar(Advert& a);
void EmitGlyph(Advert& a);
