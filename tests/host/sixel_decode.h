// What a sixel terminal would show, found by an independent decoder:
// libsixel's sixel2png decodes each image, ImageMagick gives its pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row by row
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
  uint8_t* At(int x, int y) { return &rgb[(size_t(y) * width + x) * 3]; }
};

// One image (ESC P ... ESC \) decoded; false with a failure recorded.
inline bool DecodeSixel(const std::string& image, RgbPicture& out) {
  TempDir dir;
  std::string six = (dir.path / "in.six").string(), png = (dir.path / "out.png").string(),
              raw = (dir.path / "out.rgb").string(), size = (dir.path / "size").string();
  std::ofstream(six, std::ios::binary) << image;
  std::string command = "sixel2png -i '" + six + "' -o '" + png + "' && convert '" + png +
                        "' -depth 8 rgb:'" + raw + "' && identify -format '%w %h' '" + png +
                        "' > '" + size + "'";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "the decoder failed: " << command;
    return false;
  }
  std::ifstream sizes(size);
  sizes >> out.width >> out.height;
  std::ifstream in(raw, std::ios::binary);
  out.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (out.rgb.size() != size_t(out.width) * out.height * 3) {
    ADD_FAILURE() << "decoded " << out.rgb.size() << " bytes for " << out.width << " x "
                  << out.height;
    return false;
  }
  return true;
}

// Applies a stream of cursor moves (ESC [ row ; column H) each followed by
// an image to `screen`, a terminal with cells of cell_w x cell_h pixels.
// The decoder shows pixels an image leaves unset in register 255's colour,
// black where the image leaves it alone, so black is taken for unset and
// leaves the screen as it was: the pictures given must use no register 255
// and no colour near black.
// Returns the number of images, -1 for a stream it cannot follow.
inline int ApplySixelStream(const std::string& stream, int cell_w, int cell_h, RgbPicture& screen) {
  int images = 0;
  size_t at = 0;
  while (at < stream.size()) {
    int row = 0, column = 0, used = 0;
    if (std::sscanf(stream.c_str() + at, "\x1b[%d;%dH%n", &row, &column, &used) != 2 || !used)
      return -1;
    at += size_t(used);
    size_t end = stream.find("\x1b\\", at);
    if (stream.compare(at, 2, "\x1bP") != 0 || end == std::string::npos) return -1;
    RgbPicture image;
    if (!DecodeSixel(stream.substr(at, end + 2 - at), image)) return -1;
    at = end + 2;
    int x0 = (column - 1) * cell_w, y0 = (row - 1) * cell_h;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (x0 + x < screen.width && y0 + y < screen.height &&
            (image.At(x, y)[0] | image.At(x, y)[1] | image.At(x, y)[2]) != 0)
          std::copy(image.At(x, y), image.At(x, y) + 3, screen.At(x0 + x, y0 + y));
    ++images;
  }
  return images;
}
