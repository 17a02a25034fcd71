#include "host/window_present.h"

#include <unistd.h>

#include <string>

#include "platform/machine.h"

namespace {

// True unless the renderer is GL drawn on the CPU (Mesa's llvmpipe, softpipe
// or swrast).
bool RendersOnGpu(SDL_Renderer* r) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED)) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string ? get_string(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!name) return true;
  std::string n = reinterpret_cast<const char*>(name);
  for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (n.find(cpu) != std::string::npos) return false;
  return true;
}

void PresentWithRenderer(Presenter& p, const uint8_t* frame,
                         const std::array<uint32_t, 256>& dac_rgb, bool new_frame) {
  if (new_frame) {
    FrameToArgb(frame, dac_rgb, p.argb.data());
    SDL_UpdateTexture(p.texture, nullptr, p.argb.data(), kScreenWidth * 4);
  }
  SDL_RenderClear(p.renderer);
  SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
  SDL_RenderPresent(p.renderer);
}

// Only what changed since the last picture is painted and sent: from one
// frame of the advertisement to the next that is a fifth of the screen.
void PresentOnSurface(Presenter& p, const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb,
                      bool redraw) {
  SDL_Surface* s = SDL_GetWindowSurface(p.window);
  if (!s) return;
  WindowRect box = Letterbox(s->w, s->h);
  SDL_Rect r{box.x, box.y, box.w, box.h};
  if (redraw) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  uint32_t format = s->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
    FrameToArgb(frame, dac_rgb, p.argb.data());
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        p.argb.data(), kScreenWidth, kScreenHeight, 32, kScreenWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture) SDL_BlitScaled(picture, nullptr, s, &r);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(p.window);
    return;
  }
  bool whole = redraw || dac_rgb != p.shown_dac;
  uint8_t* corner = static_cast<uint8_t*>(s->pixels) + r.y * s->pitch + r.x * 4;
  p.painted.clear();
  ScaleFrame(frame, whole ? nullptr : p.shown.data(), dac_rgb,
             reinterpret_cast<uint32_t*>(corner), s->pitch, r.w, r.h, &p.painted);
  p.shown.assign(frame, frame + kScreenWidth * kScreenHeight);
  p.shown_dac = dac_rgb;
  if (redraw) {
    SDL_UpdateWindowSurface(p.window);
    return;
  }
  p.rects.clear();
  for (const WindowRect& q : p.painted) p.rects.push_back({r.x + q.x, r.y + q.y, q.w, q.h});
  if (!p.rects.empty()) SDL_UpdateWindowSurfaceRects(p.window, p.rects.data(), int(p.rects.size()));
}

}  // namespace

// A renderer when there is a GPU, or when the user names one with
// SDL_RENDER_DRIVER; otherwise (on X11) the window's surface, which SDL must
// then keep in X shared memory rather than behind a GL texture. Without a GPU
// device there is nothing to ask, and starting a GL renderer only to learn
// that costs a tenth of a second.
bool PresenterOpen(Presenter& p, SDL_Window* window, bool named) {
  p.window = window;
  p.argb.resize(kScreenWidth * kScreenHeight);
  p.shown.resize(kScreenWidth * kScreenHeight);
  bool x11 = std::string(SDL_GetCurrentVideoDriver()) == "x11";
  bool gpu_device = access("/dev/dri", F_OK) == 0 || access("/dev/nvidia0", F_OK) == 0;
  if (named || !x11 || gpu_device) p.renderer = SDL_CreateRenderer(window, -1, 0);
  if (p.renderer && (named || !x11 || RendersOnGpu(p.renderer))) {
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    if (!p.texture) return false;
    SDL_RenderSetLogicalSize(p.renderer, kScreenWidth, kAspectHeight);
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    return true;
  }
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  p.renderer = nullptr;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_GetWindowSurface(window) != nullptr;
}

void PresenterClose(Presenter& p) {
  if (p.texture) SDL_DestroyTexture(p.texture);
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  p.texture = nullptr;
  p.renderer = nullptr;
}

void Present(Presenter& p, const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb,
             bool new_frame, bool redraw) {
  if (p.renderer)
    PresentWithRenderer(p, frame, dac_rgb, new_frame);
  else
    PresentOnSurface(p, frame, dac_rgb, redraw);
}
