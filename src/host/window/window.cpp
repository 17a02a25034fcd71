// The window host. The machine runs on the real clock; at each displayed
// frame the host only takes what changed in the frame buffer and the DAC
// (machine time stands still meanwhile), and converts and hands the picture
// on when the program next sleeps, so showing never eats into the program's
// own time.
#include "host/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host/common/signals.h"
#include "host/frames/frame_pacing.h"
#include "host/window/window_keys.h"
#include "host/window/window_present.h"
#include "host/window/window_xwatch.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;
// Under the 14.3 ms between retraces, so every frame looks at the events.
constexpr uint64_t kPumpSpacingNs = 5'000'000;
constexpr uint64_t kFullPumpSpacingNs = 50'000'000;

// Ctrl-C, SIGTERM and a hang-up of the launching terminal end the program as
// Ctrl-Break does; a signal the caller chose to ignore stays ignored.
constexpr SignalUse kSignals[] = {
    {SIGINT, SignalAct::End}, {SIGTERM, SignalAct::End}, {SIGHUP, SignalAct::End}};

struct WindowHost : HostPort {
  SDL_Window* window = nullptr;
  Window x_window = 0;  // 0: not on X11
  Display* x_display = nullptr;
  Presenter presenter;
  std::vector<uint8_t> frame = std::vector<uint8_t>(kScreenWidth * kScreenHeight);
  FrameChanges changes;                 // in `frame` since the window showed it
  std::array<uint32_t, 256> dac_rgb{};  // the DAC as the frame was taken
  bool dac_changed = true;
  bool redraw = true;                              // the window needs painting again, bars and all
  bool gone = false;                               // destroyed from outside
  uint64_t pumped_ns = 0;                          // machine time of the last look at the events
  uint64_t full_pump_ns = 0;                       // and of the last pump of SDL's
  SDL_Scancode typed_with = SDL_SCANCODE_UNKNOWN;  // the last key pressed, which text follows
  // An X key press SDL has given neither a key event nor text for yet: one
  // on a keycode without a scan code, which SDL drops.
  bool press_unheard = false;
  std::deque<DosKey> typed;  // keys the ring has no room for yet

  // Where the window was destroyed from outside, the X errors of freeing
  // what was its go to the watch, which expects them.
  ~WindowHost() {
    PresenterClose(presenter);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // Machine time stands still here, and the refresh rate loses what this
  // costs: only take the changes, and convert when the program sleeps. This
  // reads memory directly: FrameBuffer is the program's way in, and marks the
  // retrace as drawn on.
  void ShowFrame(Machine& m) override {
    TakeChanges(MemoryAt(m, kFrameBuffer), frame.data(), changes);
    if (m.vga.dac_rgb != dac_rgb) {
      dac_rgb = m.vga.dac_rgb;
      dac_changed = true;
    }
  }

  void Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) override;
  bool Owed() const { return changes.any || dac_changed || redraw; }
  void Show() {
    Present(presenter, {frame.data(), dac_rgb, changes, dac_changed, redraw});
    ClearChanges(changes);
    dac_changed = redraw = false;
  }
  void TakeEvents(Machine& m);
  void HandleEvent(const SDL_Event& e);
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

// SDL picks a DirectColor visual where there is one, whose colour map then
// bends every colour the window shows (on a 16-bit display, visibly); the
// screen's own TrueColor visual shows them as they are.
void PreferTrueColour() {
  if (Set(SDL_HINT_VIDEO_X11_WINDOW_VISUALID) || SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID))
    return;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  Visual* v = DefaultVisual(d, DefaultScreen(d));
  if (v->c_class == TrueColor)
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(XVisualIDFromVisual(v)).c_str());
  XCloseDisplay(d);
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
  if (std::string(SDL_GetCurrentVideoDriver()) == "x11") PreferTrueColour();
  int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
  WindowRect first{0, 0, kWindowWidth, kWindowHeight};  // where the screen's size is unknown
  SDL_Rect desktop;
  if (SDL_GetDisplayUsableBounds(0, &desktop) == 0) first = FirstWindowSize(desktop.w, desktop.h);
  int w = first.w, hgt = first.h;
  uint32_t flags = SDL_WINDOW_RESIZABLE;
  // Fullscreen from the start covers the desktop even where no window
  // manager carries out the request.
  if (options.fullscreen && SDL_GetDisplayBounds(0, &desktop) == 0) {
    x = desktop.x, y = desktop.y, w = desktop.w, hgt = desktop.h;
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  h.window = SDL_CreateWindow(options.title, x, y, w, hgt, flags);
  if (!h.window) {
    error = SDL_GetError();
    return false;
  }
  if (!PresenterOpen(h.presenter, h.window, Set("SDL_RENDER_DRIVER"))) {
    error = SDL_GetError();
    return false;
  }
  // A GL renderer may have made the X window again: ask for it after.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(h.window, &info) && info.subsystem == SDL_SYSWM_X11) {
    h.x_window = info.info.x11.window;
    h.x_display = info.info.x11.display;
    XWatchResource(h.x_window);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  h.Show();
  return true;
}

void WindowHost::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: Halt(0);
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) Halt(0);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        redraw = true;
      break;
    case SDL_SYSWMEVENT:
      if (e.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = e.syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == x_window) gone = true;
        // SDL passes each X event on before its own events from it.
        if (x.type == KeyPress) {
          if (press_unheard) QueueKey(typed, kKeyWithoutScanCode);
          typed_with = SDL_SCANCODE_UNKNOWN;
          press_unheard = true;
        }
      }
      break;
    case SDL_KEYDOWN:
      press_unheard = false;
      typed_with = e.key.keysym.scancode;
      QueueKey(typed, KeyFromSdl(e.key.keysym.sym, e.key.keysym.mod));
      break;
    case SDL_TEXTINPUT:
      press_unheard = false;
      for (DosKey k : TextToKeys(e.text.text, typed_with)) QueueKey(typed, k);
      break;
    default: break;
  }
}

// Whether the X server has sent anything, without reading it.
bool XSent(Display* d) {
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  return XEventsQueued(d, QueuedAlready) > 0 || poll(&p, 1, 0) > 0;
}

// One pump of SDL's events; SDL_PollEvent would pump again for each event.
// SDL's pump costs as much as painting a frame: on X it runs only when the
// server sent something, and now and then for what comes another way (an
// input method's text over D-Bus).
void WindowHost::TakeEvents(Machine& m) {
  uint64_t now = ClockNow(m);
  if (!x_display || XSent(x_display) || now - full_pump_ns >= kFullPumpSpacingNs) {
    full_pump_ns = now;
    SDL_PumpEvents();
  }
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(e);
  if (press_unheard) QueueKey(typed, kKeyWithoutScanCode);
  press_unheard = false;
  MoveKeysToRing(m, typed);
  gone = gone || XWindowGone();
  if (gone) Halt(1);
  if (SignalEnding()) Halt(255);
}

// The short wait that ends a retrace follows the frame's own wait at once:
// one look at the events does for both.
void WindowHost::Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) {
  uint64_t now = ClockNow(m);
  if (wake_on_key || now - pumped_ns >= kPumpSpacingNs) {
    pumped_ns = now;
    TakeEvents(m);
  }
  for (;;) {
    MoveKeysToRing(m, typed);
    if (wake_on_key && KeysInBuffer(m) > 0) return;
    WaitStep step = NextWaitStep(ClockNow(m), deadline_ns, Owed(), wake_on_key);
    switch (step.kind) {
      case WaitStep::Kind::Done: return;
      case WaitStep::Kind::Present: Show(); break;
      case WaitStep::Kind::WaitEvents:
        SDL_WaitEventTimeout(nullptr, step.timeout_ms);
        pumped_ns = ClockNow(m);
        TakeEvents(m);
        break;
      case WaitStep::Kind::Sleep:
        // A signal cuts the sleep short; the caller's next wait sees it.
        SleepUntilMonotonic(ClockMonotonicAt(m, deadline_ns));
        return;
    }
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// libdbus, which SDL starts, keeps a buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Said on every exit otherwise, after the program's own last line.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int RunInWindow(const WindowOptions& options, const std::function<void(Machine&)>& program) {
  // Machine time loses whatever a sleep overshoots; the kernel's default
  // slack of 50 us on every wake-up would cost the refresh rate 0.4 %.
  prctl(PR_SET_TIMERSLACK, 1UL);
  SignalsScope signals{kSignals};
  XWatchStart(options.title);
  WindowHost host;
  std::string error;
  if (!Open(host, options, error)) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", options.title, error.c_str());
    return 1;
  }
  Machine m;
  MachineReset(m);
  ClockStartReal(m);
  int code = RunProgram(m, host, program);
  if (host.gone) std::fprintf(stderr, "%s: the window was destroyed\n", options.title);
  return code;
}
