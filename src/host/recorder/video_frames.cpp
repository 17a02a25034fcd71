// The frames are made here rather than by ffmpeg's scaler, which would be
// the slowest step of the MP4's encoding and which keeps no indexed frame
// indexed.
#include "host/recorder/video_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Ycc {
  uint8_t y, cb, cr;
};

Ycc ToYcc(uint32_t rgb) {
  double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  auto eight = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {eight(16 + luma * 219 / 255), eight(128 + (b - luma) / 1.8556 * 224 / 255),
          eight(128 + (r - luma) / 1.5748 * 224 / 255)};
}

// ffmpeg's GIF encoder folds entries of one colour together and sends the
// pixels of every later one to entry 0: each colour is given here one entry,
// the first that holds it, and the entries left over colours that the DAC
// does not hold, so that no two are alike.
void OneEntryAColour(const uint32_t* dac, uint32_t* palette, uint8_t* entry_of) {
  uint32_t sorted[256];
  std::copy(dac, dac + 256, sorted);
  std::sort(sorted, sorted + 256);
  uint32_t spare = 0;
  auto next_spare = [&] {
    while (std::binary_search(sorted, sorted + 256, spare)) ++spare;
    return spare++;
  };
  for (int i = 0; i < 256; ++i) {
    int first = int(std::find(dac, dac + i, dac[i]) - dac);
    entry_of[i] = uint8_t(first);
    palette[i] = first == i ? dac[i] : next_spare();
  }
}

}  // namespace

// Each chroma sample, which yuv420p shares between two columns, is the mean
// of the two pixels it covers, so that the art's edges stay truest. Six rows
// a pixel is even: no chroma sample straddles two rows of the screen.
void BuildYuv(const uint8_t* screen, const uint32_t* dac, std::vector<uint8_t>& f) {
  constexpr int kW = kMp4Width, kH = kMp4Height, kCw = kW / 2;
  f.resize(kW * kH * 3 / 2);
  Ycc colour[256];
  for (int i = 0; i < 256; ++i) colour[i] = ToYcc(dac[i]);
  uint8_t* luma = f.data();
  uint8_t* cb = luma + kW * kH;
  uint8_t* cr = cb + kCw * (kH / 2);
  for (int sy = 0; sy < kScreenHeight; ++sy) {
    const uint8_t* src = screen + sy * kScreenWidth;
    uint8_t* row = luma + sy * kMp4ScaleY * kW;
    for (int x = 0; x < kW; ++x) row[x] = colour[src[x / kMp4ScaleX]].y;
    for (int r = 1; r < kMp4ScaleY; ++r) std::memcpy(row + r * kW, row, kW);
    uint8_t* u = cb + sy * kMp4ScaleY / 2 * kCw;
    uint8_t* v = cr + sy * kMp4ScaleY / 2 * kCw;
    for (int c = 0; c < kCw; ++c) {
      const Ycc& left = colour[src[2 * c / kMp4ScaleX]];
      const Ycc& right = colour[src[(2 * c + 1) / kMp4ScaleX]];
      u[c] = uint8_t((left.cb + right.cb + 1) / 2);
      v[c] = uint8_t((left.cr + right.cr + 1) / 2);
    }
    for (int r = 1; r < kMp4ScaleY / 2; ++r) {
      std::memcpy(u + r * kCw, u, kCw);
      std::memcpy(v + r * kCw, v, kCw);
    }
  }
}

void BuildPal8(const uint8_t* screen, const uint32_t* dac, bool gif, std::vector<uint8_t>& f) {
  uint32_t palette[256];
  uint8_t entry_of[256];
  for (int i = 0; i < 256; ++i) entry_of[i] = uint8_t(i);
  std::copy(dac, dac + 256, palette);
  if (gif) {
    OneEntryAColour(dac, palette, entry_of);
    f.resize(kGifWidth * kGifHeight + 1024);
    for (int y = 0; y < kGifHeight; ++y) {
      const uint8_t* row = screen + (2 * y + 1) * kScreenHeight / (2 * kGifHeight) * kScreenWidth;
      for (int x = 0; x < kGifWidth; ++x) f[y * kGifWidth + x] = entry_of[row[x / 2]];
    }
  } else {
    f.assign(screen, screen + kScreenWidth * kScreenHeight);
    f.resize(f.size() + 1024);
  }
  uint8_t* words = f.data() + f.size() - 1024;
  for (int i = 0; i < 256; ++i) {
    uint32_t argb = 0xFF000000u | palette[i];
    std::memcpy(words + 4 * i, &argb, 4);
  }
}
