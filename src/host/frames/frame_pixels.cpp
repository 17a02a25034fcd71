/*
 * Turns frames of palette indices into 32-bit pixels and works out where they land in a window.
 * Each painting function first builds a table of opaque colours, so a pixel costs one lookup. The
 * scaled paths and ScaledRect share the rounding of FirstShowing, so a rectangle worked out for
 * the window matches the pixels painted. No state is kept between calls: the caller passes in
 * every buffer, including the earlier frame that ScaleRects updates.
 */
#include "host/frames/frame_pixels.h"

#include <algorithm>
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

void ConvertRects(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb,
                  const std::vector<WindowRect>& rects, uint32_t* argb) {
  std::array<uint32_t, 256> opaque = OpaqueColours(dac_rgb);
  for (const WindowRect& r : rects)
    for (int y = r.y; y < r.y + r.h; ++y) {
      const uint8_t* from = frame + y * kScreenWidth + r.x;
      uint32_t* to = argb + y * kScreenWidth + r.x;
      for (int x = 0; x < r.w; ++x) to[x] = opaque[from[x]];
    }
}

namespace {

// A window row or column shows frame row or column floor(i * 200 / h); so
// frame column x covers window columns first[x] up to first[x + 1].
int FirstShowing(int x, int frame_size, int window_size) {
  // Rounding up inverts that floor: with 200 rows in a window 500 high, row 1 starts at (500 +
  // 199) / 200 = 3 and row 2 at 5, so window rows 3 and 4 show row 1. Passing frame_size itself
  // gives window_size, the end of the last one.
  return (x * window_size + frame_size - 1) / frame_size;
}

struct Scaling {
  std::array<uint32_t, 256> opaque;
  // One entry more than there are columns, so first[x + 1] also holds for the last.
  std::array<int, kScreenWidth + 1> first;
  uint8_t* top;
  int pitch, h;
};

Scaling StartScaling(const std::array<uint32_t, 256>& dac_rgb, uint32_t* pixels, int pitch, int w,
                     int h) {
  Scaling s{OpaqueColours(dac_rgb), {}, reinterpret_cast<uint8_t*>(pixels), pitch, h};
  for (int x = 0; x <= kScreenWidth; ++x) s.first[x] = FirstShowing(x, kScreenWidth, w);
  return s;
}

// Paints columns lo up to hi of frame row y; false when the row shows in no
// window row.
bool ScaleRow(const Scaling& s, const uint8_t* frame, int y, int lo, int hi, WindowRect* painted) {
  int y0 = FirstShowing(y, kScreenHeight, s.h), y1 = FirstShowing(y + 1, kScreenHeight, s.h);
  // In an area 100 high, rows 1 and 2 both start at 1, so row 1 is dropped. Row 199 would start at
  // 100, below the area, so this must return before anything is written.
  if (y0 == y1) return false;
  const uint8_t* row = frame + y * kScreenWidth;
  uint32_t* out = reinterpret_cast<uint32_t*>(s.top + size_t(y0) * s.pitch);
  for (int x = lo; x < hi; ++x) {
    uint32_t v = s.opaque[row[x]];
    for (int c = s.first[x]; c < s.first[x + 1]; ++c) out[c] = v;
  }
  size_t bytes = size_t(s.first[hi] - s.first[lo]) * 4;
  // Columns are scaled once, into the first window row; the others that show this frame row are
  // copies of that span.
  for (int d = y0 + 1; d < y1; ++d)
    std::memcpy(reinterpret_cast<uint32_t*>(s.top + size_t(d) * s.pitch) + s.first[lo],
                out + s.first[lo], bytes);
  if (painted) *painted = {s.first[lo], y0, s.first[hi] - s.first[lo], y1 - y0};
  return true;
}

}  // namespace

void ScaleFrame(const uint8_t* frame, const uint8_t* before,
                const std::array<uint32_t, 256>& dac_rgb, uint32_t* pixels, int pitch, int w, int h,
                std::vector<WindowRect>* painted) {
  Scaling s = StartScaling(dac_rgb, pixels, pitch, w, h);
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* row = frame + y * kScreenWidth;
    int lo = 0, hi = kScreenWidth;  // the columns to paint
    // Trims equal pixels from both ends. Differences at columns 10 and 50 give lo = 10 and hi =
    // 51, and the equal pixels between are painted too.
    if (before) {
      const uint8_t* old = before + y * kScreenWidth;
      while (lo < kScreenWidth && row[lo] == old[lo]) ++lo;
      while (hi > lo && row[hi - 1] == old[hi - 1]) --hi;
      if (lo == hi) continue;
    }
    WindowRect r;
    if (ScaleRow(s, frame, y, lo, hi, painted ? &r : nullptr) && painted) painted->push_back(r);
  }
}

void ScaleRects(const uint8_t* frame, uint8_t* shown, const std::array<uint32_t, 256>& dac_rgb,
                const std::vector<WindowRect>& rects, uint32_t* pixels, int pitch, int w, int h) {
  Scaling s = StartScaling(dac_rgb, pixels, pitch, w, h);
  if (!shown) {
    for (const WindowRect& r : rects)
      for (int y = r.y; y < r.y + r.h; ++y) ScaleRow(s, frame, y, r.x, r.x + r.w, nullptr);
    return;
  }
  for (const WindowRect& r : rects)
    for (int y = r.y; y < r.y + r.h; ++y) {
      int y0 = FirstShowing(y, kScreenHeight, h), y1 = FirstShowing(y + 1, kScreenHeight, h);
      size_t at = size_t(y) * kScreenWidth;
      for (int x = r.x; x < r.x + r.w; ++x) {
        if (frame[at + x] == shown[at + x]) continue;
        // Updated even where the pixel shows in no window row, and at once, so a pixel lying in
        // two rectangles is painted only once.
        shown[at + x] = frame[at + x];
        uint32_t v = s.opaque[frame[at + x]];
        for (int d = y0; d < y1; ++d) {
          uint32_t* out = reinterpret_cast<uint32_t*>(s.top + size_t(d) * pitch);
          for (int c = s.first[x]; c < s.first[x + 1]; ++c) out[c] = v;
        }
      }
    }
}

WindowRect ScaledRect(const WindowRect& r, const WindowRect& box) {
  int x0 = FirstShowing(r.x, kScreenWidth, box.w),
      x1 = FirstShowing(r.x + r.w, kScreenWidth, box.w);
  int y0 = FirstShowing(r.y, kScreenHeight, box.h),
      y1 = FirstShowing(r.y + r.h, kScreenHeight, box.h);
  // Both edges are rounded before subtracting, so neighbouring rectangles meet without gap or
  // overlap. Frame rows 2 and 3 in a box 480 high give y0 = 5, y1 = 10. A shrunken box can give
  // zero width or height.
  return {box.x + x0, box.y + y0, x1 - x0, y1 - y0};
}

WindowRect Letterbox(int w, int h) {
  WindowRect r{0, 0, w, h};
  // A 1000 x 700 window gives min(3, 2) = 2: a 640 x 480 picture at 180, 110.
  int times = std::min(w / kScreenWidth, h / kAspectHeight);
  if (times > 0) {
    r.w = kScreenWidth * times;
    r.h = kAspectHeight * times;
  } else if (w * kAspectHeight > h * kScreenWidth) {
    // Wider than 4:3, so the height limits: 300 x 200 gives a width of 266, at x = 17.
    r.w = h * kScreenWidth / kAspectHeight;
  } else {
    r.h = w * kAspectHeight / kScreenWidth;
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

WindowRect FirstWindowSize(int w, int h) {
  // A 1366 x 768 screen gives min(3, 3, 2) = 2, so 640 x 480.
  int times = std::min({3, w * 9 / 10 / kScreenWidth, h * 9 / 10 / kAspectHeight});
  times = std::max(times, 1);
  return {0, 0, kScreenWidth * times, kAspectHeight * times};
}
