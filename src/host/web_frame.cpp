#include "host/web_frame.h"

void FrameToRgba(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb, uint32_t* rgba) {
  // wasm is little-endian: the word 0xAABBGGRR lies in memory as R, G, B, A.
  uint32_t table[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t rgb = dac_rgb[i];
    table[i] = 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  }
  for (int i = 0; i < kFramePixels; ++i) rgba[i] = table[frame[i]];
}
