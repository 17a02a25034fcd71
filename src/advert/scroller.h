#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "advert/advert.h"

// Assigns a scroll text, keeping only its first 80 characters.
void SetScrollText(std::string& text, std::string_view value);

void ScrollerInit(Advert& a);
void ScrollerStep(Advert& a);
uint8_t NextScrollChar(Advert& a);
void EmitGlyph(Advert& a);
