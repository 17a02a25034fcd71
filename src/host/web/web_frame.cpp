#include "host/web/web_frame.h"

#include <cstring>

namespace {

constexpr int kWord = 8;  // pixels compared at a time
static_assert(kFramePixels % kWord == 0);

uint64_t Word(const uint8_t* bytes) {
  uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
  return w;
}

}  // namespace

void FrameToRgba(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb, RgbaFrame& out) {
  // wasm is little-endian: the word 0xAABBGGRR lies in memory as R, G, B, A.
  uint32_t table[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t rgb = dac_rgb[i];
    table[i] = 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  }
  bool whole = !out.valid || dac_rgb != out.shown_dac;
  uint8_t* shown = out.shown.data();
  uint32_t* pixels = out.pixels.data();
  for (int i = 0; i < kFramePixels; i += kWord) {
    if (!whole && Word(frame + i) == Word(shown + i)) continue;
    for (int j = i; j < i + kWord; ++j) pixels[j] = table[frame[j]];
    std::memcpy(shown + i, frame + i, kWord);
  }
  out.shown_dac = dac_rgb;
  out.valid = true;
}
