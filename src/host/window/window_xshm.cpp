/*
 * Keeps a window-sized image in memory shared with the X server and sends parts of it. A frame is
 * shown by fetching the pixels with XShmPixels, which replaces the image when the window's size
 * has changed, painting into them, and naming the painted rectangles to XShmShow. The server's
 * errors arrive late, so sharing counts them across a sync to learn whether it worked.
 */
#include "host/window/window_xshm.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

#include "host/window/window_xwatch.h"

bool ShareMemory(Display* display, size_t bytes, XShmSegmentInfo& shm) {
  int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* at = shmat(id, nullptr, 0);
  // Linux lets the server attach by id even after this, while the mapping here holds the block;
  // marked this early, it cannot outlive both processes.
  shmctl(id, IPC_RMID, nullptr);  // freed once both sides let go
  if (at == reinterpret_cast<void*>(-1)) return false;
  shm.shmid = id;
  shm.shmaddr = static_cast<char*>(at);
  shm.readOnly = False;  // a shared pixmap must be one the server could draw in
  uint64_t errors = XErrorsSeen();
  XShmAttach(display, &shm);
  XSync(display, False);
  if (XErrorsSeen() == errors) return true;
  shmdt(at);
  shm = XShmSegmentInfo{};
  return false;
}

void UnshareMemory(Display* display, XShmSegmentInfo& shm) {
  if (!shm.shmaddr) return;
  XShmDetach(display, &shm);
  // Earlier puts may still be reading the block: wait until the server has done them and the
  // detach.
  XSync(display, False);
  shmdt(shm.shmaddr);
  shm = XShmSegmentInfo{};
}

namespace {

void DropImage(XShmPresenter& p) {
  if (!p.image) return;
  UnshareMemory(p.display, p.shm);
  p.image->data = nullptr;
  XDestroyImage(p.image);
  p.image = nullptr;
}

}  // namespace

bool XShmOpen(XShmPresenter& p, Display* display, Window window) {
  XWindowAttributes a;
  if (!XShmQueryExtension(display) || !XGetWindowAttributes(display, window, &a)) return false;
  if (a.depth != 24 || a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 ||
      a.visual->blue_mask != 0xFF)
    return false;
  p.display = display;
  p.window = window;
  p.visual = a.visual;
  p.gc = XCreateGC(display, window, 0, nullptr);
  int pitch = 0;
  bool remade = false;
  // A trial image of the window's size: making one tells whether the server shares memory and
  // stores 24-bit colour in 32-bit pixels.
  if (XShmPixels(p, a.width, a.height, pitch, remade) && p.image->bits_per_pixel == 32) return true;
  XShmClose(p);
  return false;
}

void XShmClose(XShmPresenter& p) {
  if (!p.display) return;
  DropImage(p);
  if (p.gc) XFreeGC(p.display, p.gc);
  p = XShmPresenter{};
}

uint32_t* XShmPixels(XShmPresenter& p, int w, int h, int& pitch, bool& remade) {
  remade = !p.image || p.image->width != w || p.image->height != h;
  if (remade) {
    // Comes before the new image, as both use `p.shm`; pixel pointers handed out earlier end here.
    DropImage(p);
    // Made without data, to learn the row length that sizes the block. The image keeps the address
    // of `p.shm`, so `p` must not move while it lives.
    p.image = XShmCreateImage(p.display, p.visual, 24, ZPixmap, nullptr, &p.shm, w, h);
    if (!p.image) return nullptr;
    size_t bytes = size_t(p.image->bytes_per_line) * h;
    if (!ShareMemory(p.display, bytes, p.shm)) {
      XDestroyImage(p.image);
      p.image = nullptr;
      return nullptr;
    }
    p.image->data = p.shm.shmaddr;
    std::memset(p.image->data, 0, bytes);
  }
  pitch = p.image->bytes_per_line;
  return reinterpret_cast<uint32_t*>(p.image->data);
}

void XShmShow(XShmPresenter& p, const std::vector<WindowRect>& rects) {
  if (rects.empty() || !p.image) return;
  p.clip.clear();
  // Starts inside out, so the first rectangle sets all four edges. (10, 20) 30 x 40 and (100, 0)
  // 20 x 10 give one put of 110 x 60 at (10, 0), and the clip keeps out what lies between them.
  int x0 = p.image->width, y0 = p.image->height, x1 = 0, y1 = 0;
  for (const WindowRect& r : rects) {
    p.clip.push_back({short(r.x), short(r.y), static_cast<unsigned short>(r.w),
                      static_cast<unsigned short>(r.h)});
    x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
  }
  XSetClipRectangles(p.display, p.gc, 0, 0, p.clip.data(), int(p.clip.size()), Unsorted);
  XShmPutImage(p.display, p.window, p.gc, p.image, x0, y0, x0, y0, x1 - x0, y1 - y0, False);
  XFlush(p.display);
}
