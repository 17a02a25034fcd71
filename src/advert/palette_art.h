// The palette, the picture of the board's name and the corner logo.
#pragma once

#include <array>
#include <cstdint>

#include "advert/advert.h"

using PaletteTable = std::array<uint8_t, 768>;

void BuildPalette(PaletteTable& table);
void PatchPalette(PaletteTable& table);
void UploadPalette(Advert& a, PaletteTable& table);
void DrawPicture(Advert& a);
void DrawCornerLogo(Advert& a, int16_t column, int16_t row);
