/*
 * Keeps the frame in a pixmap whose memory this process can write directly, and has the server
 * scale it into the window. Opening makes the pixmap and two pictures, the source over it and the
 * target over the window; a show sets the scale and the target's clip, then composites. The clip
 * stays with the target between shows, so a show that draws first sets or removes it.
 */
#include "host/window/window_xrender.h"

#include <algorithm>

#include "host/window/window_xshm.h"
#include "host/window/window_xwatch.h"
#include "platform/machine.h"

namespace {

constexpr size_t kPictureBytes = size_t(kScreenWidth) * kScreenHeight * 4;

bool Extensions(Display* d) {
  int major = 0, minor = 0, event = 0, error = 0;
  Bool shared_pixmaps = False;
  // Asked first, as Xlib says so on standard error where the extension is missing.
  if (!XShmQueryExtension(d) || !XShmQueryVersion(d, &major, &minor, &shared_pixmaps) ||
      !shared_pixmaps || XShmPixmapFormat(d) != ZPixmap)
    return false;
  if (!XRenderQueryExtension(d, &event, &error) || !XRenderQueryVersion(d, &major, &minor))
    return false;
  // So 0.5 is refused, 0.11 and 1.0 are accepted.
  return major > 0 || minor >= 6;  // transforms and filters
}

// Window pixel (x, y) of the picture shows frame pixel (x * 320 / w, y * 200 / h).
void SetScale(XRenderPresenter& p) {
  // The transform leads from window pixels back to frame pixels, so a picture 960 wide gets 320 /
  // 960, a third, not 3.
  XTransform t{};
  t.matrix[0][0] = XDoubleToFixed(double(kScreenWidth) / p.box.w);
  t.matrix[1][1] = XDoubleToFixed(double(kScreenHeight) / p.box.h);
  t.matrix[2][2] = XDoubleToFixed(1);
  XRenderSetPictureTransform(p.display, p.source, &t);
}

// A frame rectangle as window pixels, a pixel wider on each side than its
// scaled edges so that no rounding of the server's leaves a seam.
XRectangle InWindow(const WindowRect& r, const WindowRect& box) {
  // The extra pixel gets its right colour, since the composite draws the whole picture and these
  // rectangles only choose what lands; the limits keep them off the black bars.
  WindowRect s = ScaledRect(r, box);
  int x0 = std::max(s.x - 1, box.x), x1 = std::min(s.x + s.w + 1, box.x + box.w);
  int y0 = std::max(s.y - 1, box.y), y1 = std::min(s.y + s.h + 1, box.y + box.h);
  return {short(x0), short(y0), static_cast<unsigned short>(x1 - x0),
          static_cast<unsigned short>(y1 - y0)};
}

}  // namespace

bool XRenderOpen(XRenderPresenter& p, Display* display, Window window) {
  // Set before the first check, so that XRenderClose after a failed open still frees what had been
  // made.
  p.display = display;
  p.window = window;
  XWindowAttributes a;
  if (!Extensions(display) || !XGetWindowAttributes(display, window, &a)) return false;
  // 256 colours or fewer cannot show the DAC's: left to SDL, which refuses.
  if (a.depth < 15 || a.visual->c_class != TrueColor) return false;
  XRenderPictFormat* target_format = XRenderFindVisualFormat(display, a.visual);
  XRenderPictFormat* source_format = XRenderFindStandardFormat(display, PictStandardRGB24);
  if (!target_format || !source_format || !ShareMemory(display, kPictureBytes, p.shm))
    return false;
  p.picture = reinterpret_cast<uint32_t*>(p.shm.shmaddr);
  std::fill_n(p.picture, kScreenWidth * kScreenHeight, 0xFF000000u);
  p.pixmap = XShmCreatePixmap(display, window, p.shm.shmaddr, &p.shm, kScreenWidth,
                              kScreenHeight, 24);
  p.source = XRenderCreatePicture(display, p.pixmap, source_format, 0, nullptr);
  XRenderSetPictureFilter(display, p.source, FilterNearest, nullptr, 0);
  p.target = XRenderCreatePicture(display, window, target_format, 0, nullptr);
  // The creations above were only queued; the sync makes the server answer, and a refusal shows as
  // a higher count.
  uint64_t errors = XErrorsSeen();
  XSync(display, False);
  if (XErrorsSeen() != errors) return false;
  XWatchResource(p.target);
  return true;
}

void XRenderClose(XRenderPresenter& p) {
  if (!p.display) return;
  if (p.target) XRenderFreePicture(p.display, p.target);
  if (p.source) XRenderFreePicture(p.display, p.source);
  if (p.pixmap) XFreePixmap(p.display, p.pixmap);
  // After the pixmap, which lies in this memory; the call also waits until the server has handled
  // the frees above.
  UnshareMemory(p.display, p.shm);
  p = XRenderPresenter{};
}

void XRenderShow(XRenderPresenter& p, int w, int h, const std::vector<WindowRect>& changed,
                 bool whole) {
  WindowRect box = Letterbox(w, h);
  // Only the size enters the transform; the composite takes the position. After a change of either
  // the caller must ask for `whole`, or the old picture stays outside the changed rectangles.
  bool rescaled = box.w != p.box.w || box.h != p.box.h;
  p.box = box;
  if (rescaled) SetScale(p);
  p.clip.clear();
  if (whole) {
    XRenderPictureAttributes none{};
    // The clip of the last partial show would otherwise confine the black fill and the picture to
    // its rectangles.
    none.clip_mask = None;
    XRenderChangePicture(p.display, p.target, CPClipMask, &none);
    XRenderColor black{0, 0, 0, 0xFFFF};
    XRenderFillRectangle(p.display, PictOpSrc, p.target, &black, 0, 0, w, h);
  } else {
    for (const WindowRect& r : changed) p.clip.push_back(InWindow(r, box));
    if (p.clip.empty()) return;
    XRenderSetPictureClipRectangles(p.display, p.target, 0, 0, p.clip.data(), int(p.clip.size()));
  }
  XRenderComposite(p.display, PictOpSrc, p.source, None, p.target, 0, 0, 0, 0, box.x, box.y,
                   box.w, box.h);
  XFlush(p.display);
}
