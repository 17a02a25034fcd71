#include "host/window/window_present.h"

#include <SDL_syswm.h>
#include <unistd.h>

#include <cstring>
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

void PresentWithRenderer(Presenter& p, const FrameToShow& f) {
  if (f.redraw) {  // as Letterbox places it: whole multiples where one fits
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    SDL_RenderSetIntegerScale(p.renderer,
                              w >= kScreenWidth && h >= kAspectHeight ? SDL_TRUE : SDL_FALSE);
  }
  if (f.changes.any || f.dac_changed) {
    FrameToArgb(f.frame, f.dac_rgb, p.argb.data());
    SDL_UpdateTexture(p.texture, nullptr, p.argb.data(), kScreenWidth * 4);
  }
  SDL_RenderClear(p.renderer);
  SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
  SDL_RenderPresent(p.renderer);
}

// Paints the frame scaled into a w x h area of 32-bit pixels whose rows lie
// `pitch` bytes apart, letterboxed: all of it when `whole`, else the changed
// tiles: only their pixels that differ from `p.shown` with `shown_kept`,
// otherwise all of them, leaving `p.shown` behind. `p.painted` gets the
// window rectangles to send.
void PaintScaled(Presenter& p, const FrameToShow& f, uint8_t* pixels, int pitch, int w, int h,
                 bool whole, bool shown_kept) {
  WindowRect box = Letterbox(w, h);
  uint32_t* corner =
      reinterpret_cast<uint32_t*>(pixels + size_t(box.y) * pitch + size_t(box.x) * 4);
  if (whole) {
    ScaleFrame(f.frame, nullptr, f.dac_rgb, corner, pitch, box.w, box.h, nullptr);
    p.shown.assign(f.frame, f.frame + kScreenWidth * kScreenHeight);
    p.painted.assign(1, WindowRect{0, 0, w, h});
    return;
  }
  ChangedRects(f.changes, p.changed);
  ScaleRects(f.frame, shown_kept ? p.shown.data() : nullptr, f.dac_rgb, p.changed, corner, pitch,
             box.w, box.h);
  p.painted.clear();
  for (const WindowRect& r : p.changed) p.painted.push_back(ScaledRect(r, box));
}

void PresentScaledHere(Presenter& p, const FrameToShow& f) {
  int w = 0, h = 0, pitch = 0;
  bool remade = false;
  SDL_GetWindowSize(p.window, &w, &h);
  uint32_t* pixels = XShmPixels(p.xshm, w, h, pitch, remade);
  if (!pixels) {
    p.shown_stale = true;
    return;
  }
  if (f.redraw && !remade) std::memset(pixels, 0, size_t(pitch) * h);
  bool whole = f.redraw || remade || f.dac_changed;
  PaintScaled(p, f, reinterpret_cast<uint8_t*>(pixels), pitch, w, h, whole, false);
  p.shown_stale = !whole;
  XShmShow(p.xshm, p.painted);
}

// Where the display shares no memory: SDL's surface, sent in the changed
// rectangles too.
void PresentOnSurface(Presenter& p, const FrameToShow& f) {
  SDL_Surface* s = SDL_GetWindowSurface(p.window);
  if (!s) return;
  if (f.redraw) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  uint32_t format = s->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
    WindowRect box = Letterbox(s->w, s->h);
    SDL_Rect r{box.x, box.y, box.w, box.h};
    FrameToArgb(f.frame, f.dac_rgb, p.argb.data());
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        p.argb.data(), kScreenWidth, kScreenHeight, 32, kScreenWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture) SDL_BlitScaled(picture, nullptr, s, &r);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(p.window);
    return;
  }
  PaintScaled(p, f, static_cast<uint8_t*>(s->pixels), s->pitch, s->w, s->h,
              f.redraw || f.dac_changed, true);
  if (f.redraw) {
    SDL_UpdateWindowSurface(p.window);
    return;
  }
  p.rects.clear();
  for (const WindowRect& q : p.painted) p.rects.push_back({q.x, q.y, q.w, q.h});
  if (!p.rects.empty()) SDL_UpdateWindowSurfaceRects(p.window, p.rects.data(), int(p.rects.size()));
}

}  // namespace

// A renderer when there is a GPU, or when the user names one with
// SDL_RENDER_DRIVER; otherwise (on X11) the X server's scaling, and where it
// has none the window's surface, which SDL must then keep in X shared memory
// rather than behind a GL texture. Without a GPU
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
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  kScreenWidth, kScreenHeight);
    if (!p.texture) return false;
    SDL_RenderSetLogicalSize(p.renderer, kScreenWidth, kAspectHeight);
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    return true;
  }
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  p.renderer = nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (x11 && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    Display* d = info.info.x11.display;
    Window w = info.info.x11.window;
    if (XFillOpen(p.xfill, d, w)) {
      XShmOpen(p.xshm, d, w);  // for whole frames, on a 24-bit display
      return true;
    }
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_GetWindowSurface(window) != nullptr;
}

void PresenterClose(Presenter& p) {
  XFillClose(p.xfill);
  XShmClose(p.xshm);
  if (p.texture) SDL_DestroyTexture(p.texture);
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  p.texture = nullptr;
  p.renderer = nullptr;
}

namespace {

// The frame as the server's fills: only what changed, unless the picture
// must be made whole.
void PresentFills(Presenter& p, const FrameToShow& f) {
  int w = 0, h = 0;
  SDL_GetWindowSize(p.window, &w, &h);
  WindowRect box = Letterbox(w, h);
  bool moved = box.x != p.filled_box.x || box.y != p.filled_box.y || box.w != p.filled_box.w ||
               box.h != p.filled_box.h;
  p.filled_box = box;
  bool clear = f.redraw || moved || p.shown_stale;
  bool whole = clear || f.dac_changed;
  ClearFills(p.fills);
  if (whole) {
    p.changed.assign(1, WindowRect{0, 0, kScreenWidth, kScreenHeight});
    FindFills(f.frame, nullptr, p.changed, box, p.fills);
    p.shown.assign(f.frame, f.frame + kScreenWidth * kScreenHeight);
    p.shown_stale = false;
  } else {
    ChangedRects(f.changes, p.changed);
    FindFills(f.frame, p.shown.data(), p.changed, box, p.fills);
  }
  XFillShow(p.xfill, p.fills, f.dac_rgb, clear, w, h);
}

}  // namespace

// Where the display shares memory at 24 bits, every frame goes there: for a
// loop frame the clipped put of its changed tiles costs this process less
// than the 600 to 700 fills of their runs, and this process with its X
// server less too (bench_advert_window_cpu's AgainstReference with a build
// that fills as ADVERT_BASELINE: both ways side by side in the same rounds).
// The shared image can be lost (no memory at a new size); the fills then
// start from a whole frame.
void Present(Presenter& p, const FrameToShow& f) {
  if (p.renderer) return PresentWithRenderer(p, f);
  if (!p.xfill.display) return PresentOnSurface(p, f);
  if (p.xshm.image) return PresentScaledHere(p, f);
  PresentFills(p, f);
}
