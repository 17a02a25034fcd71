// Putting a frame on the window. With a GPU, an SDL renderer uploads the
// 320 x 200 frame and the GPU scales it. Without one (a virtual machine,
// Xvfb, remote X), a GL renderer would draw on the CPU at many times the cost
// of scaling straight into the window's own pixels, which is done then.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/window_pixels.h"

struct Presenter {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;  // null: the window's surface is drawn into
  SDL_Texture* texture = nullptr;
  std::vector<uint32_t> argb;        // the frame for SDL, where SDL converts
  std::vector<uint8_t> shown;        // the frame on the window's surface
  std::array<uint32_t, 256> shown_dac{};
  std::vector<WindowRect> painted;
  std::vector<SDL_Rect> rects;
};

// Picks the way for `window`, a renderer always when the user `named` one;
// false (SDL's error set) when none works.
bool PresenterOpen(Presenter& p, SDL_Window* window, bool named);
void PresenterClose(Presenter& p);
// Shows `frame` under `dac_rgb`; `new_frame` false when the frame is the one
// shown last, `redraw` when the window lost its picture (bars and all).
void Present(Presenter& p, const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb,
             bool new_frame, bool redraw);
