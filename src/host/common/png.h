// Indexed PNGs, read and written in this one place: the recorder's frames,
// the artwork tools and the tests that read frames back all come here. The
// pixels are palette indices, one byte each; the palette is 8-bit RGB.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using PngColour = std::array<uint8_t, 3>;

struct PngImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // row by row, top row first
  std::vector<PngColour> palette;
  uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A picture to write, borrowed rather than copied: the recorder writes video
// memory as it stands.
struct PngPicture {
  int width = 0, height = 0;
  const uint8_t* pixels = nullptr;
  const PngColour* palette = nullptr;
  int colours = 0;
  // Speed over size (zlib level 1, no filter), for the thousands of frames
  // of a recording.
  bool fast = false;
};

// Writes the file whole or not at all: under a temporary name beside it,
// renamed when complete. Returns "" or the reason it failed, as one line.
std::string PngWrite(const std::string& path, const PngPicture& picture);

// Reads an indexed PNG; bit depths below 8 are widened to a byte a pixel.
// Returns "" or the reason it failed.
std::string PngRead(const std::string& path, PngImage& image);
