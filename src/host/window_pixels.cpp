/*
 * Turns palette-indexed frames into 32-bit pixels, at the frame's own size or scaled by repeating
 * rows and columns. Both ways look colours up in an opaque table made once per call. Letterbox
 * gives the size and place of a picture that keeps its shape inside a window.
 */
#include "host/window_pixels.h"

#include <cstring>

#include "platform/machine.h"

std::array<uint32_t, 256> OpaqueColours(const std::array<uint32_t, 256>& dac_rgb) {
  std::array<uint32_t, 256> opaque;
  for (int i = 0; i < 256; ++i) opaque[i] = 0xFF000000u | dac_rgb[i];
  return opaque;
}

void FrameToArgb(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb, uint32_t* argb) {
  std::array<uint32_t, 256> opaque = OpaqueColours(dac_rgb);
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) argb[i] = opaque[frame[i]];
}

// A window row or column shows frame row or column floor(i * 200 / h); so
// frame column x covers window columns first[x] up to first[x + 1].
void ScaleFrame(const uint8_t* frame, const uint8_t* before,
                const std::array<uint32_t, 256>& dac_rgb, uint32_t* pixels, int pitch, int w,
                int h, std::vector<WindowRect>* painted) {
  std::array<uint32_t, 256> opaque = OpaqueColours(dac_rgb);
  std::array<int, kScreenWidth + 1> first;
  // Rounded up: at w = 800, first[1] is 3 and first[2] is 5, so frame column 0 covers three window
  // columns and column 1 two. The extra last entry is w.
  for (int x = 0; x <= kScreenWidth; ++x) first[x] = (x * w + kScreenWidth - 1) / kScreenWidth;
  uint8_t* top = reinterpret_cast<uint8_t*>(pixels);
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* row = frame + y * kScreenWidth;
    int lo = 0, hi = kScreenWidth;  // the columns to paint
    // `before` must be what these pixels show now, at this size and palette; each row is painted
    // from its first to its last differing column.
    if (before) {
      const uint8_t* old = before + y * kScreenWidth;
      while (lo < kScreenWidth && row[lo] == old[lo]) ++lo;
      while (hi > lo && row[hi - 1] == old[hi - 1]) --hi;
      if (lo == hi) continue;
    }
    int y0 = (y * h + kScreenHeight - 1) / kScreenHeight;
    int y1 = ((y + 1) * h + kScreenHeight - 1) / kScreenHeight;
    // At h = 100 every second frame row covers no window row.
    if (y0 == y1) continue;
    uint32_t* out = reinterpret_cast<uint32_t*>(top + y0 * pitch);
    for (int x = lo; x < hi; ++x) {
      uint32_t v = opaque[row[x]];
      for (int c = first[x]; c < first[x + 1]; ++c) out[c] = v;
    }
    size_t bytes = size_t(first[hi] - first[lo]) * 4;
    for (int d = y0 + 1; d < y1; ++d)
      std::memcpy(reinterpret_cast<uint32_t*>(top + d * pitch) + first[lo], out + first[lo], bytes);
    // Counted from `pixels`, not from the window's corner, and added to what the list already
    // holds.
    if (painted) painted->push_back({first[lo], y0, first[hi] - first[lo], y1 - y0});
  }
}

WindowRect Letterbox(int w, int h) {
  WindowRect r{0, 0, w, h};
  // Compares w / h with the picture's shape without dividing; a wider window gets its bars at the
  // sides.
  if (w * kAspectHeight > h * kScreenWidth)
    r.w = h * kScreenWidth / kAspectHeight;
  else
    r.h = w * kAspectHeight / kScreenWidth;
  // An odd pixel left over goes to the right or bottom bar.
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}
