// The 8x8 character shapes of characters 0..127 that the BIOS keeps in ROM at
// F000:FA6E, 8 bytes a character, top row first, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<uint8_t, 128 * 8> kRomFont8x8;
