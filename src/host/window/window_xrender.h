// Showing the frame through the X server's own scaling: the 32-bit picture
// lives in a 320 x 200 pixmap in shared memory, and one X Render composite
// with a nearest-neighbour transform puts it into the window, clipped to what
// changed. Nothing waits for the server: the requests are flushed, not synced.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include <cstdint>
#include <vector>

#include "host/frames/window_pixels.h"

struct XRenderPresenter {
  Display* display = nullptr;
  Window window = 0;
  XShmSegmentInfo shm{};
  Pixmap pixmap = 0;
  Picture source = 0, target = 0;
  uint32_t* picture = nullptr;  // the shared 320 x 200 pixels, ARGB
  WindowRect box;               // where the picture lies in the window
  std::vector<XRectangle> clip;
};

// False when the display lacks shared memory pixmaps or X Render 0.6, or
// refuses to share memory (a display on another machine).
bool XRenderOpen(XRenderPresenter& p, Display* display, Window window);
void XRenderClose(XRenderPresenter& p);
// Puts `changed` (frame rectangles) of the picture on the w x h window;
// `whole` paints all of it, black bars too.
void XRenderShow(XRenderPresenter& p, int w, int h, const std::vector<WindowRect>& changed,
                 bool whole);
