// advert's artwork as constant data, made at build time from picture.png and
// corner_logo.png beside this file (tools/png2array).
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 101;
inline constexpr int kPictureColourCount = 178;  // palette entries 0..177
inline constexpr int kLogoWidth = 21;
inline constexpr int kLogoHeight = 6;

// Palette indices, row by row, top row first; shown at screen rows 50..150.
extern const std::array<uint8_t, kPictureWidth * kPictureHeight> kPicture;
// The picture's colours as 6-bit triples; entry 0 is white until patched.
extern const std::array<uint8_t, kPictureColourCount * 3> kPictureColours;
// The group's wordmark: 0 (black) or the logo greys 242..249.
extern const std::array<uint8_t, kLogoWidth * kLogoHeight> kCornerLogo;
