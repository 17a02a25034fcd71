// Putting a frame on the window. With a GPU, an SDL renderer uploads the
// 320 x 200 frame and the GPU scales it. Without one (a virtual machine,
// Xvfb), a GL renderer would draw on the CPU at many times the cost of
// painting only the changed part. On a 24-bit X display that shares memory
// the frame's changed tiles are scaled here into shared memory and put,
// clipped to them (window_xshm); on any other TrueColor X display the server
// draws the changed pixels as filled rectangles of one colour each
// (window_xfill). Off X without a renderer, SDL's window surface.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/frames/frame_changes.h"
#include "host/frames/frame_pixels.h"
#include "host/window/window_fills.h"
#include "host/window/window_xfill.h"
#include "host/window/window_xshm.h"

struct Presenter {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  XShmPresenter xshm;    // open: frames scaled here into X shared memory
  XFillPresenter xfill;  // open, and no xshm: changes drawn as the server's fills
  ColourFills fills;
  WindowRect filled_box;  // where the picture lay at the last fills
  std::vector<WindowRect> changed;
  std::vector<uint32_t> argb;  // the frame for SDL, where SDL converts
  std::vector<uint8_t> shown;  // the frame as painted here
  bool shown_stale = false;    // `shown` left behind by whole tiles put in shared memory
  std::vector<WindowRect> painted;
  std::vector<SDL_Rect> rects;
};

// Picks the way for `window`, a renderer always when the user `named` one;
// false (SDL's error set) when none works.
bool PresenterOpen(Presenter& p, SDL_Window* window, bool named);
void PresenterClose(Presenter& p);
// What the window is to show: the frame under the DAC, what changed in
// them since it last showed them, and whether it lost its picture (bars and
// all).
struct FrameToShow {
  const uint8_t* frame;
  const std::array<uint32_t, 256>& dac_rgb;
  const FrameChanges& changes;
  bool dac_changed;
  bool redraw;
};

void Present(Presenter& p, const FrameToShow& f);
