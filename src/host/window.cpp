// The window host. The machine runs on the real clock; at each displayed
// frame the host only copies the frame buffer and the DAC (machine time stands
// still meanwhile), and converts, scales and hands the picture to SDL when the
// program next sleeps, so showing never eats into the program's own time.
// Sleeps block in SDL's event wait and, for the last millisecond, in the
// kernel: nothing spins.
#include "host/window.h"

#include <SDL.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;
// Mode 13h pixels are 1.2 times as tall as wide: 320 x 200 fills a 4:3 screen.
constexpr int kAspectHeight = 240;
constexpr uint64_t kMs = 1000000;
// Painting the window takes up to a millisecond; a shorter wait (the rest of
// a retrace after a paced step) leaves it to the next one, since running past
// the deadline would set machine time back.
constexpr uint64_t kRoomToPresentNs = 2 * kMs;
// A wait for a key is cut into sleeps this long, so a signal is seen soon.
constexpr uint64_t kLongestSleepNs = 100 * kMs;

volatile std::sig_atomic_t g_break = 0;

void OnBreak(int) { g_break = 1; }

// Ctrl-C, SIGTERM and a hang-up of the launching terminal end the program as
// Ctrl-Break does; a signal the caller chose to ignore stays ignored.
struct BreakSignals {
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction saved[3];

  BreakSignals() {
    g_break = 0;
    for (int i = 0; i < 3; ++i) {
      sigaction(kSignals[i], nullptr, &saved[i]);
      if (saved[i].sa_handler == SIG_IGN) continue;
      struct sigaction a = {};
      a.sa_handler = OnBreak;
      sigemptyset(&a.sa_mask);
      sigaction(kSignals[i], &a, nullptr);
    }
  }
  ~BreakSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved[i], nullptr);
  }
};

// The DAC's colours as ARGB pixels, alpha FF.
std::array<uint32_t, 256> OpaqueColours(const std::array<uint32_t, 256>& dac_rgb) {
  std::array<uint32_t, 256> opaque;
  for (int i = 0; i < 256; ++i) opaque[i] = 0xFF000000u | dac_rgb[i];
  return opaque;
}

struct ExtendedKey {
  SDL_Keycode sym;
  uint8_t scan;
};

// Keys that a DOS program reads as 0 and then the scan code.
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_HOME, 71},   {SDLK_UP, 72},       {SDLK_PAGEUP, 73}, {SDLK_LEFT, 75},
    {SDLK_RIGHT, 77},  {SDLK_END, 79},      {SDLK_DOWN, 80},   {SDLK_PAGEDOWN, 81},
    {SDLK_INSERT, 82}, {SDLK_DELETE, 83},   {SDLK_F1, 59},     {SDLK_F2, 60},
    {SDLK_F3, 61},     {SDLK_F4, 62},       {SDLK_F5, 63},     {SDLK_F6, 64},
    {SDLK_F7, 65},     {SDLK_F8, 66},       {SDLK_F9, 67},     {SDLK_F10, 68},
    {SDLK_F11, 133},   {SDLK_F12, 134},
};

// The keypad's second meaning, in force while Num Lock is off; with Num Lock
// on its digits arrive as text.
constexpr ExtendedKey kKeypadKeys[] = {
    {SDLK_KP_7, 71}, {SDLK_KP_8, 72}, {SDLK_KP_9, 73}, {SDLK_KP_4, 75}, {SDLK_KP_6, 77},
    {SDLK_KP_1, 79}, {SDLK_KP_2, 80}, {SDLK_KP_3, 81}, {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83},
};

bool PushFromTable(Machine& m, SDL_Keycode sym, const ExtendedKey* first, const ExtendedKey* last) {
  const ExtendedKey* k =
      std::find_if(first, last, [sym](const ExtendedKey& e) { return e.sym == sym; });
  if (k == last) return false;
  PushExtendedKey(m, k->scan);
  return true;
}

// Keys that send no text. Printable keys come as text input instead, so a
// modifier alone (no text, no entry here) is no keystroke.
void KeyDown(Machine& m, const SDL_Keysym& key) {
  bool ctrl = key.mod & KMOD_CTRL;
  if (ctrl && (key.sym == SDLK_c || key.sym == SDLK_PAUSE)) Halt(255);  // Ctrl-Break
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: PushKey(m, 13); return;
    case SDLK_ESCAPE: PushKey(m, 27); return;
    case SDLK_BACKSPACE: PushKey(m, 8); return;
    case SDLK_TAB:
      if (key.mod & KMOD_SHIFT)
        PushExtendedKey(m, 15);
      else
        PushKey(m, 9);
      return;
    default: break;
  }
  if (PushFromTable(m, key.sym, std::begin(kExtendedKeys), std::end(kExtendedKeys))) return;
  if (!(key.mod & KMOD_NUM) &&
      PushFromTable(m, key.sym, std::begin(kKeypadKeys), std::end(kKeypadKeys)))
    return;
  if (ctrl && key.sym >= SDLK_a && key.sym <= SDLK_z) PushKey(m, key.sym - SDLK_a + 1);
}

// Typed text, UTF-8, as CP437 bytes; characters code page 437 lacks are dropped.
void TextInput(Machine& m, const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    int more = *p < 0x80 ? 0 : *p < 0xE0 ? 1 : *p < 0xF0 ? 2 : 3;
    char32_t c = more == 0 ? *p : *p & (0x3F >> more);
    ++p;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more, ++p) c = (c << 6) | (*p & 0x3F);
    int b = Cp437FromUnicode(c);
    if (more == 0 && b > 0) PushKey(m, static_cast<uint8_t>(b));
  }
}

// The window shows the picture in one of two ways. With a GPU, an SDL
// renderer uploads the 320 x 200 frame and the GPU scales it. Without one (a
// virtual machine, Xvfb, remote X), a GL renderer would draw on the CPU at
// many times the cost of scaling straight into the window's own pixels, which
// is what the host does then.
struct WindowHost : HostPort {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;  // null: the window's surface is drawn into
  SDL_Texture* texture = nullptr;
  std::vector<uint8_t> frame = std::vector<uint8_t>(kScreenWidth * kScreenHeight);
  std::array<uint32_t, 256> dac_rgb{};  // the DAC as the frame was taken
  std::vector<uint32_t> argb = std::vector<uint32_t>(kScreenWidth * kScreenHeight);  // for SDL
  std::vector<uint8_t> shown = std::vector<uint8_t>(kScreenWidth * kScreenHeight);  // on screen
  std::array<uint32_t, 256> shown_dac{};
  std::vector<WindowRect> painted;
  std::vector<SDL_Rect> rects;
  bool new_frame = true;  // `frame` holds one the window has not shown
  bool redraw = true;     // the window needs painting again, bars and all

  ~WindowHost() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // Machine time stands still here, and the refresh rate loses what this
  // costs: only copy, and convert when the program sleeps. The copy reads
  // memory directly: FrameBuffer is the program's way in, and marks the
  // retrace as drawn on.
  void ShowFrame(Machine& m) override {
    std::memcpy(frame.data(), MemoryAt(m, kFrameBuffer), frame.size());
    dac_rgb = m.vga.dac_rgb;
    new_frame = true;
  }

  void Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) override;
  void Present();
  void PresentWithRenderer();
  void PresentOnSurface();
  void HandleEvent(Machine& m, const SDL_Event& e);
};

bool Set(const char* variable) {
  const char* v = std::getenv(variable);
  return v && *v;
}

// SDL would fall back on its offscreen driver and report success with no
// display at all; only a display the environment names will do, unless the
// user picks the driver with SDL_VIDEODRIVER.
std::string PickVideoDriver() {
  if (Set("SDL_VIDEODRIVER")) return "";
  std::string drivers;
  if (Set("DISPLAY")) drivers = "x11";
  if (Set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty()) return "no display (DISPLAY is not set)";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return "";
}

std::string ConnectProblem() {
  std::string where = Set("DISPLAY") ? std::getenv("DISPLAY") : "";
  if (where.empty()) where = Set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  if (where.empty()) return SDL_GetError();
  return "cannot connect to display " + where + " (" + SDL_GetError() + ")";
}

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

// A renderer when there is a GPU, or when the user names one with
// SDL_RENDER_DRIVER; otherwise (on X11) the window's surface, which SDL must
// then keep in X shared memory rather than behind a GL texture. Without a GPU
// device there is nothing to ask, and starting a GL renderer only to learn
// that costs a tenth of a second.
bool ChoosePresentation(WindowHost& h) {
  bool x11 = std::string(SDL_GetCurrentVideoDriver()) == "x11";
  bool gpu_device = access("/dev/dri", F_OK) == 0 || access("/dev/nvidia0", F_OK) == 0;
  bool named = Set("SDL_RENDER_DRIVER");
  if (named || !x11 || gpu_device) h.renderer = SDL_CreateRenderer(h.window, -1, 0);
  if (h.renderer && (named || !x11 || RendersOnGpu(h.renderer))) {
    h.texture = SDL_CreateTexture(h.renderer, SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    if (!h.texture) return false;
    SDL_RenderSetLogicalSize(h.renderer, kScreenWidth, kAspectHeight);
    SDL_SetRenderDrawColor(h.renderer, 0, 0, 0, 255);
    return true;
  }
  if (h.renderer) SDL_DestroyRenderer(h.renderer);
  h.renderer = nullptr;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_GetWindowSurface(h.window) != nullptr;
}

bool Open(WindowHost& h, const WindowOptions& options, std::string& error) {
  error = PickVideoDriver();
  if (!error.empty()) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = ConnectProblem();
    return false;
  }
  int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
  int w = kWindowWidth, hgt = kWindowHeight;
  uint32_t flags = SDL_WINDOW_RESIZABLE;
  SDL_Rect desktop;
  // Fullscreen from the start covers the desktop even where no window
  // manager carries out the request.
  if (options.fullscreen && SDL_GetDisplayBounds(0, &desktop) == 0) {
    x = desktop.x, y = desktop.y, w = desktop.w, hgt = desktop.h;
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  h.window = SDL_CreateWindow(options.title, x, y, w, hgt, flags);
  if (!h.window || !ChoosePresentation(h)) {
    error = SDL_GetError();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  h.Present();
  return true;
}

void WindowHost::Present() {
  if (renderer)
    PresentWithRenderer();
  else
    PresentOnSurface();
  new_frame = redraw = false;
}

void WindowHost::PresentWithRenderer() {
  if (new_frame) {
    FrameToArgb(frame.data(), dac_rgb, argb.data());
    SDL_UpdateTexture(texture, nullptr, argb.data(), kScreenWidth * 4);
  }
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

// The largest 4:3 rectangle in a w x h window, centred.
SDL_Rect Letterbox(int w, int h) {
  SDL_Rect r{0, 0, w, h};
  if (w * kAspectHeight > h * kScreenWidth)
    r.w = h * kScreenWidth / kAspectHeight;
  else
    r.h = w * kAspectHeight / kScreenWidth;
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

// Only what changed since the last picture is painted and sent: from one
// frame of the advertisement to the next that is a fifth of the screen.
void WindowHost::PresentOnSurface() {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s) return;
  SDL_Rect r = Letterbox(s->w, s->h);
  if (redraw) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  uint32_t format = s->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
    FrameToArgb(frame.data(), dac_rgb, argb.data());
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        argb.data(), kScreenWidth, kScreenHeight, 32, kScreenWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture) SDL_BlitScaled(picture, nullptr, s, &r);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(window);
    return;
  }
  bool whole = redraw || dac_rgb != shown_dac;
  uint8_t* corner = static_cast<uint8_t*>(s->pixels) + r.y * s->pitch + r.x * 4;
  painted.clear();
  ScaleFrame(frame.data(), whole ? nullptr : shown.data(), dac_rgb,
             reinterpret_cast<uint32_t*>(corner), s->pitch, r.w, r.h, &painted);
  shown = frame;
  shown_dac = dac_rgb;
  if (redraw) {
    SDL_UpdateWindowSurface(window);
    return;
  }
  rects.clear();
  for (const WindowRect& p : painted) rects.push_back({r.x + p.x, r.y + p.y, p.w, p.h});
  if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
}

void WindowHost::HandleEvent(Machine& m, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: Halt(0);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) Halt(0);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        redraw = true;
      break;
    case SDL_KEYDOWN: KeyDown(m, e.key.keysym); break;
    case SDL_TEXTINPUT: TextInput(m, e.text.text); break;
    default: break;
  }
}

// The last stretch of a sleep, finer than SDL's millisecond timeouts.
void SleepUntilMonotonic(int64_t when_ns) {
  timespec t{static_cast<time_t>(when_ns / 1000000000), static_cast<long>(when_ns % 1000000000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

void WindowHost::Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) {
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(m, e);
    if (g_break) Halt(255);
    if (wake_on_key && KeysInBuffer(m) > 0) return;
    uint64_t now = ClockNow(m);
    if (now >= deadline_ns) return;
    uint64_t left = deadline_ns - now;
    if ((new_frame || redraw) && left > kRoomToPresentNs) {
      Present();
      continue;
    }
    if (left > 2 * kMs)
      SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min(left - kMs, kLongestSleepNs) / kMs));
    else
      SleepUntilMonotonic(m.clock.real_origin_ns + static_cast<int64_t>(deadline_ns));
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// libdbus, which SDL starts, keeps a buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

void FrameToArgb(const uint8_t* frame, const std::array<uint32_t, 256>& dac_rgb, uint32_t* argb) {
  std::array<uint32_t, 256> opaque = OpaqueColours(dac_rgb);
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) argb[i] = opaque[frame[i]];
}

// A window row or column shows frame row or column floor(i * 200 / h); so
// frame column x covers window columns first[x] up to first[x + 1].
void ScaleFrame(const uint8_t* frame, const uint8_t* before,
                const std::array<uint32_t, 256>& dac_rgb, uint32_t* pixels, int pitch, int w,
                int h, std::vector<WindowRect>* painted) {
  std::array<uint32_t, 256> opaque = OpaqueColours(dac_rgb);
  std::array<int, kScreenWidth + 1> first;
  for (int x = 0; x <= kScreenWidth; ++x) first[x] = (x * w + kScreenWidth - 1) / kScreenWidth;
  uint8_t* top = reinterpret_cast<uint8_t*>(pixels);
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* row = frame + y * kScreenWidth;
    int lo = 0, hi = kScreenWidth;  // the columns to paint
    if (before) {
      const uint8_t* old = before + y * kScreenWidth;
      while (lo < kScreenWidth && row[lo] == old[lo]) ++lo;
      while (hi > lo && row[hi - 1] == old[hi - 1]) --hi;
      if (lo == hi) continue;
    }
    int y0 = (y * h + kScreenHeight - 1) / kScreenHeight;
    int y1 = ((y + 1) * h + kScreenHeight - 1) / kScreenHeight;
    if (y0 == y1) continue;
    uint32_t* out = reinterpret_cast<uint32_t*>(top + y0 * pitch);
    for (int x = lo; x < hi; ++x) {
      uint32_t v = opaque[row[x]];
      for (int c = first[x]; c < first[x + 1]; ++c) out[c] = v;
    }
    size_t bytes = size_t(first[hi] - first[lo]) * 4;
    for (int d = y0 + 1; d < y1; ++d)
      std::memcpy(reinterpret_cast<uint32_t*>(top + d * pitch) + first[lo], out + first[lo], bytes);
    if (painted) painted->push_back({first[lo], y0, first[hi] - first[lo], y1 - y0});
  }
}

int RunInWindow(const WindowOptions& options, const std::function<void(Machine&)>& program) {
  // Machine time loses whatever a sleep overshoots; the kernel's default
  // slack of 50 us on every wake-up would cost the refresh rate 0.4 %.
  prctl(PR_SET_TIMERSLACK, 1UL);
  BreakSignals signals;
  WindowHost host;
  std::string error;
  if (!Open(host, options, error)) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", options.title, error.c_str());
    return 1;
  }
  Machine m;
  MachineReset(m);
  ClockStartReal(m);
  m.host = &host;
  try {
    program(m);
  } catch (const HaltRequest& h) {
    return h.code;
  }
  return 0;
}
