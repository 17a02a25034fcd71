// Reads back an indexed PNG as written by a recording: the palette indices
// and the palette.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PngFrame {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<std::array<uint8_t, 3>> palette;
  // Rows are stored from the top, one byte per pixel; x and y count from 0 and aren't checked.
  uint8_t At(int x, int y) const { return pixels[y * width + x]; }
};

// libpng reports errors by longjmp: nothing here needs unwinding.
inline PngFrame ReadPngStream(FILE* f) {
  PngFrame frame;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 when called; a later libpng error comes back here with a nonzero value, and
  // the caller gets an empty frame, not a half-read one.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PngFrame{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // Other colour types and depths aren't converted: the frame goes back with ok still false.
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
      png_get_bit_depth(png, info) == 8) {
    frame.width = png_get_image_width(png, info);
    frame.height = png_get_image_height(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count; ++i)
      frame.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    frame.pixels.resize(size_t(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
      png_read_row(png, frame.pixels.data() + size_t(y) * frame.width, nullptr);
    // Reading on past the last row lets an error near the end of the file show before ok is set.
    png_read_end(png, nullptr);
    frame.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return frame;
}

// A file that can't be opened also gives a frame with ok false.
inline PngFrame ReadPngFrame(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return PngFrame{};
  PngFrame frame = ReadPngStream(f);
  std::fclose(f);
  return frame;
}
