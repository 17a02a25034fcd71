// The title picture: 12 rows of 80 cells in screen order, then one cell of
// character 0 on attribute 0. Generated at build time from
// title_picture.bin (edit tools/title_art.py and regenerate that).
#pragma once

#include <array>
#include <cstdint>

struct PictureCell {
  uint8_t character = 0;
  uint8_t attribute = 0;
};

inline constexpr int kTitlePictureCells = 12 * 80 + 1;

extern const std::array<PictureCell, kTitlePictureCells> TitlePicture;
