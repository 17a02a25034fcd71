// Showing a frame scaled here, in X shared memory the size of the window, and
// one put of the rectangles painted, clipped to them, flushed and not synced:
// on a 24-bit display what costs this process and the X server least
// together, a frame changed whole or in a few tiles.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/frames/frame_pixels.h"

// A block of memory shared with the X server; false when the server cannot
// share it (a display on another machine).
bool ShareMemory(Display* display, size_t bytes, XShmSegmentInfo& shm);
void UnshareMemory(Display* display, XShmSegmentInfo& shm);

struct XShmPresenter {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  GC gc = nullptr;
  XShmSegmentInfo shm{};
  XImage* image = nullptr;  // the window's pixels, as big as the window
  std::vector<XRectangle> clip;
};

// False unless the window has 32-bit pixels of 24-bit colour and the server
// shares memory.
bool XShmOpen(XShmPresenter& p, Display* display, Window window);
void XShmClose(XShmPresenter& p);
// The pixels of the w x h window, its rows `pitch` bytes apart; `remade` when
// they are new (all black), so the whole window must be shown. Null when no
// memory could be had.
uint32_t* XShmPixels(XShmPresenter& p, int w, int h, int& pitch, bool& remade);
// Sends the window rectangles `rects` of those pixels to the server.
void XShmShow(XShmPresenter& p, const std::vector<WindowRect>& rects);
