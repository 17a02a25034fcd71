// The window host. The machine runs on the real clock; at each displayed
// frame the host only copies the frame buffer and the DAC (machine time stands
// still meanwhile), and converts, scales and hands the picture to SDL when the
// program next sleeps, so showing never eats into the program's own time.
#include "host/window.h"

#include <SDL.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/window_keys.h"
#include "host/window_pacing.h"
#include "host/window_present.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;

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

void Deliver(Machine& m, WindowKey k) {
  switch (k.kind) {
    case WindowKey::Kind::None: return;
    case WindowKey::Kind::Char: PushKey(m, k.code); return;
    case WindowKey::Kind::Extended: PushExtendedKey(m, k.code); return;
    case WindowKey::Kind::Break: Halt(255);
  }
}

struct WindowHost : HostPort {
  SDL_Window* window = nullptr;
  Presenter presenter;
  std::vector<uint8_t> frame = std::vector<uint8_t>(kScreenWidth * kScreenHeight);
  std::array<uint32_t, 256> dac_rgb{};  // the DAC as the frame was taken
  bool new_frame = true;  // `frame` holds one the window has not shown
  bool redraw = true;     // the window needs painting again, bars and all

  ~WindowHost() {
    PresenterClose(presenter);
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
  void Show() {
    Present(presenter, frame.data(), dac_rgb, new_frame, redraw);
    new_frame = redraw = false;
  }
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
  if (!h.window || !PresenterOpen(h.presenter, h.window, Set("SDL_RENDER_DRIVER"))) {
    error = SDL_GetError();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  h.Show();
  return true;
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
    case SDL_KEYDOWN: Deliver(m, KeyFromSdl(e.key.keysym.sym, e.key.keysym.mod)); break;
    case SDL_TEXTINPUT:
      for (char c : TextToCp437(e.text.text)) PushKey(m, static_cast<uint8_t>(c));
      break;
    default: break;
  }
}

void WindowHost::Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) {
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(m, e);
    if (g_break) Halt(255);
    if (wake_on_key && KeysInBuffer(m) > 0) return;
    WaitStep step = NextWaitStep(ClockNow(m), deadline_ns, new_frame || redraw);
    switch (step.kind) {
      case WaitStep::Kind::Done: return;
      case WaitStep::Kind::Present: Show(); break;
      case WaitStep::Kind::WaitEvents: SDL_WaitEventTimeout(nullptr, step.timeout_ms); break;
      case WaitStep::Kind::Sleep:
        SleepUntilMonotonic(ClockMonotonicAt(m, deadline_ns));
        break;
    }
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// libdbus, which SDL starts, keeps a buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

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
