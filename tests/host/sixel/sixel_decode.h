// What a sixel terminal would show, found by an independent decoder:
// libsixel's sixel2png decodes each image, ImageMagick gives its pixels.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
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

// An RGB PNG's pixels, through libpng's simplified reader.
inline bool ReadRgbPng(const std::string& path, RgbPicture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  bool done = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return done;
}

// Images decoded by one run of the decoder for all of them; false with a
// failure recorded.
inline bool DecodeSixels(const std::vector<std::string>& images, std::vector<RgbPicture>& out) {
  TempDir dir;
  std::string script = "cd '" + dir.path.string() +
                       "' && for f in *.six; do sixel2png -i $f -o $f.png || exit 1; done";
  char name[32];
  for (size_t i = 0; i < images.size(); ++i) {
    std::snprintf(name, sizeof name, "%06zu.six", i);
    std::ofstream(dir.path / name, std::ios::binary) << images[i];
  }
  if (std::system(script.c_str()) != 0) {
    ADD_FAILURE() << "the decoder failed";
    return false;
  }
  out.assign(images.size(), {});
  for (size_t i = 0; i < images.size(); ++i) {
    std::snprintf(name, sizeof name, "%06zu.six.png", i);
    if (!ReadRgbPng((dir.path / name).string(), out[i])) {
      ADD_FAILURE() << "cannot read the decoded " << name;
      return false;
    }
  }
  return true;
}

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

// An image of a stream and the cell it was placed at.
struct PlacedSixel {
  int row = 0, column = 0;
  std::string image;
};

// Splits a stream of cursor moves (ESC [ row ; column H) each followed by an
// image; false for a stream it cannot follow.
inline bool SplitSixelStream(const std::string& stream, std::vector<PlacedSixel>& out) {
  size_t at = 0;
  while (at < stream.size()) {
    PlacedSixel p;
    int used = 0;
    if (std::sscanf(stream.c_str() + at, "\x1b[%d;%dH%n", &p.row, &p.column, &used) != 2 || !used)
      return false;
    at += size_t(used);
    size_t end = stream.find("\x1b\\", at);
    if (stream.compare(at, 2, "\x1bP") != 0 || end == std::string::npos) return false;
    p.image = stream.substr(at, end + 2 - at);
    at = end + 2;
    out.push_back(std::move(p));
  }
  return true;
}

// Which pixels of a w x h image its sixels set, the rest being left as the
// screen had them (libsixel's picture cannot tell: it shows them in some
// colour). Only this much of the format is read here: colour selections and
// definitions, repeats, carriage returns and new lines.
inline std::vector<bool> SixelSetPixels(const std::string& image, int w, int h) {
  std::vector<bool> set(size_t(w) * h, false);
  size_t i = image.find('q');
  if (i == std::string::npos) return set;
  int x = 0, band = 0;
  auto number = [&](size_t& at) {
    int v = 0;
    while (at < image.size() && image[at] >= '0' && image[at] <= '9')
      v = v * 10 + (image[at++] - '0');
    return v;
  };
  for (++i; i < image.size();) {
    char c = image[i];
    if (c == '"' || c == '#') {  // raster attributes, a colour: numbers and ';'
      ++i;
      while (i < image.size() && ((image[i] >= '0' && image[i] <= '9') || image[i] == ';')) ++i;
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      ++i;
      repeat = number(i);
      c = i < image.size() ? image[i] : '\x1b';
    }
    ++i;
    if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      band += 6;
    } else if (c >= '?' && c <= '~') {
      for (int r = 0; r < repeat; ++r, ++x)
        for (int k = 0; k < 6; ++k)
          if (((c - '?') >> k & 1) && x < w && band + k < h) set[size_t(band + k) * w + x] = true;
    } else if (c == '\x1b') {
      break;
    }
  }
  return set;
}

// Puts the cells an image placed at (row, column) covers back to `background`,
// as a terminal that keeps one image a cell (mlterm) does with what the
// new image leaves unset.
inline void ClearCoveredCells(const RgbPicture& image, int row, int column, int cell_w, int cell_h,
                              uint8_t background, RgbPicture& screen) {
  int x0 = (column - 1) * cell_w, y0 = (row - 1) * cell_h;
  int x1 = std::min(screen.width, (x0 + image.width + cell_w - 1) / cell_w * cell_w);
  int y1 = std::min(screen.height, (y0 + image.height + cell_h - 1) / cell_h * cell_h);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::fill(screen.At(x, y), screen.At(x, y) + 3, background);
}

// Draws a decoded image placed at (row, column) on `screen`, a terminal with
// cells of cell_w x cell_h pixels: the pixels its sixels set.
inline void DrawDecoded(const RgbPicture& image, const std::vector<bool>& set, int row, int column,
                        int cell_w, int cell_h, RgbPicture& screen) {
  int x0 = (column - 1) * cell_w, y0 = (row - 1) * cell_h;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (x0 + x < screen.width && y0 + y < screen.height && set[size_t(y) * image.width + x])
        std::copy(image.At(x, y), image.At(x, y) + 3, screen.At(x0 + x, y0 + y));
}

// Applies a stream of placed images to `screen`. Returns the number of
// images, -1 for a stream it cannot follow or decode.
inline int ApplySixelStream(const std::string& stream, int cell_w, int cell_h, RgbPicture& screen) {
  std::vector<PlacedSixel> placed;
  if (!SplitSixelStream(stream, placed)) return -1;
  std::vector<std::string> images;
  for (const PlacedSixel& p : placed) images.push_back(p.image);
  std::vector<RgbPicture> decoded;
  if (!DecodeSixels(images, decoded)) return -1;
  for (size_t i = 0; i < placed.size(); ++i)
    DrawDecoded(decoded[i], SixelSetPixels(images[i], decoded[i].width, decoded[i].height),
                placed[i].row, placed[i].column, cell_w, cell_h, screen);
  return int(placed.size());
}
