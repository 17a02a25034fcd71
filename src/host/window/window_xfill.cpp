/*
 * Paints with one server fill request per palette colour, after turning the DAC's colours into the
 * window's own pixel values. Opening keeps the visual's channel masks; showing remakes the pixel
 * table from them when the palette differs from the one it was made for. A clear goes out before
 * the fills, since it would cover them.
 */
#include "host/window/window_xfill.h"

#include <bit>

namespace {

// An 8-bit colour channel in the bits of `mask`, its highest bits kept.
unsigned long Channel(uint32_t value, unsigned long mask) {
  // With the 5-bit mask 0xF800, 0xFF loses its low 3 bits and becomes 31 << 11; with a 10-bit mask
  // the value sits 2 bits higher and the channel's lowest two stay 0.
  int bits = std::popcount(mask), shift = std::countr_zero(mask);
  return bits >= 8 ? (static_cast<unsigned long>(value) << (shift + bits - 8)) & mask
                   : (static_cast<unsigned long>(value >> (8 - bits)) << shift) & mask;
}

void MakePixels(XFillPresenter& p, const std::array<uint32_t, 256>& dac_rgb) {
  for (int i = 0; i < 256; ++i) {
    uint32_t c = dac_rgb[i];
    p.pixels[i] = Channel((c >> 16) & 0xFF, p.red_mask) | Channel((c >> 8) & 0xFF, p.green_mask) |
                  Channel(c & 0xFF, p.blue_mask);
  }
  p.dac_rgb = dac_rgb;
  p.made = true;
}

}  // namespace

bool XFillOpen(XFillPresenter& p, Display* display, Window window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a)) return false;
  if (a.depth < 15 || a.visual->c_class != TrueColor) return false;
  p.display = display;
  p.window = window;
  p.red_mask = a.visual->red_mask;
  p.green_mask = a.visual->green_mask;
  p.blue_mask = a.visual->blue_mask;
  XGCValues v{};
  v.graphics_exposures = False;
  p.gc = XCreateGC(display, window, GCGraphicsExposures, &v);
  return true;
}

void XFillClose(XFillPresenter& p) {
  if (p.display && p.gc) XFreeGC(p.display, p.gc);
  // Resets `made` too, so the next open builds its table from the new window's masks.
  p = XFillPresenter{};
}

void XFillShow(XFillPresenter& p, const ColourFills& fills,
               const std::array<uint32_t, 256>& dac_rgb, bool clear, int w, int h) {
  if (fills.count == 0 && !clear) return;
  // A new palette repaints nothing by itself: pixels already on the window keep their colour until
  // a fill covers them.
  if (!p.made || dac_rgb != p.dac_rgb) MakePixels(p, dac_rgb);
  if (clear) {
    XSetForeground(p.display, p.gc, 0);
    XFillRectangle(p.display, p.window, p.gc, 0, 0, unsigned(w), unsigned(h));
  }
  for (uint8_t c : fills.used) {
    p.rects.clear();
    for (const WindowRect& r : fills.by_colour[c])
      p.rects.push_back({short(r.x), short(r.y), static_cast<unsigned short>(r.w),
                         static_cast<unsigned short>(r.h)});
    XSetForeground(p.display, p.gc, p.pixels[c]);
    XFillRectangles(p.display, p.window, p.gc, p.rects.data(), int(p.rects.size()));
  }
  XFlush(p.display);
}
