// The window host on a private Xvfb: what the window shows, which key bytes
// real X key presses become, and how the program ends.
#include "host/window/window.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "advert/advert.h"
#include "advert/flow.h"
#include "host/frames/frame_pixels.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "support/named_case.h"
#include "support/process_state.h"
#include "support/xvfb.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

using namespace std::string_literals;

namespace {

// The window as the tests find it: by the title the caller gives.
WindowOptions Titled() {
  WindowOptions options;
  options.title = "advert";
  return options;
}
using named_case::PrintTo;

void SetMode13(Machine& m) {
  Registers r;
  r.ax = 0x13;
  Intr(m, 0x10, r);
}

// Waits for a retrace (which the display shows), then sleeps a little, in
// which the host puts the frame on the screen.
void ShowAndSettle(Machine& m) {
  PortIn(m, 0x3DA);
  Delay(m, 20);
}

// Screenshots of window `id`, a little apart, until `right` holds for one or
// ten seconds have passed: however loaded the machine, the program waits
// meanwhile and the window has time to show what it must. The last one.
std::optional<Screenshot> ShotWhen(Machine& m, const std::string& id,
                                   const std::function<bool(const Screenshot&)>& right) {
  std::optional<Screenshot> shot;
  for (int tries = 0; tries < 200; ++tries) {
    shot = TakeScreenshot(id);
    if (shot && right(*shot)) break;
    Delay(m, 50);
  }
  return shot;
}

// A DAC in which the 256 entries all differ and every 6-bit level occurs.
std::vector<uint8_t> TestDac() {
  std::vector<uint8_t> dac;
  for (int i = 0; i < 256; ++i) {
    dac.push_back(i & 63);
    dac.push_back((i >> 6) * 21);
    dac.push_back(63 - ((i * 5) & 63));
  }
  return dac;
}

uint8_t PatternAt(int x, int y) { return static_cast<uint8_t>(x * 3 + y * 5); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.Start()) << "could not start Xvfb";
    display.emplace("DISPLAY", xvfb.display.c_str());
  }

  // A screen other than the usual 1280 x 1024 x 24 with shared memory.
  void UseScreen(int w, int h, int depth, bool shared_memory = true) {
    if (w == xvfb.width && h == xvfb.height && depth == xvfb.depth &&
        shared_memory == xvfb.shared_memory)
      return;
    xvfb.Stop();
    xvfb.shared_memory = shared_memory;
    ASSERT_TRUE(xvfb.Start(w, h, depth)) << "could not start Xvfb";
    display.emplace("DISPLAY", xvfb.display.c_str());
  }

  Xvfb xvfb;
  std::optional<ScopedEnv> display;
  std::optional<ScopedEnv> no_wayland{std::in_place, "WAYLAND_DISPLAY", nullptr};
};

// The ways the window is painted: scaled by the host into the window's pixels
// in shared memory (chosen where GL runs on the CPU, as under Xvfb), by an
// SDL renderer (chosen with a GPU; here forced by naming the driver), by the
// X server on a 16-bit or 15-bit display, and into SDL's window surface
// where the display shares no memory.
struct Presentation {
  const char* name;
  const char* render_driver;
  int depth;                  // of the X display
  bool shared_memory = true;  // of the X display
};

const Presentation kPresentations[] = {{"HostScaled", nullptr, 24},
                                       {"GlRenderer", "opengl", 24},
                                       {"ServerScaled16", nullptr, 16},
                                       {"ServerScaled15", nullptr, 15},
                                       {"SurfaceWithoutSharedMemory", nullptr, 24, false}};

// The bits of a colour that a display of `depth` keeps.
uint32_t KeptBits(int depth) {
  if (depth == 16) return 0xF8FCF8;
  if (depth == 15) return 0xF8F8F8;
  return 0xFFFFFF;
}

// Mesa's GL driver, unloaded at SDL_Quit, leaves allocations behind that the
// leak checker can no longer name; they are not looked for on that way. The
// leak checker's stop of all threads at exit has crashed once among Mesa's
// drawing threads, so Mesa draws in the test's own thread.
struct MesaLeaksIgnored {
  bool on;
  ScopedEnv one_thread{"LP_NUM_THREADS", "0"};
  explicit MesaLeaksIgnored(const Presentation& p) : on(p.render_driver) {
#if defined(__SANITIZE_ADDRESS__)
    if (on) __lsan_disable();
#endif
  }
  ~MesaLeaksIgnored() {
#if defined(__SANITIZE_ADDRESS__)
    if (on) __lsan_enable();
#endif
  }
};

class WindowPictureTest : public WindowTest, public ::testing::WithParamInterface<Presentation> {
 protected:
  ScopedEnv render_driver{"SDL_RENDER_DRIVER", GetParam().render_driver};
  MesaLeaksIgnored mesa{GetParam()};
};

// A picture as the window should show it: a frame in the colours the
// machine's DAC held at the retrace (8-bit, as the VGA tests check them).
struct Expected {
  const char* step;
  std::vector<uint8_t> frame;
  std::array<uint32_t, 256> colours;
  std::optional<Screenshot> shot;
};

// Pixels of the w x h window that do not show what a full repaint would:
// window pixel (x, y) of the picture shows frame pixel (x * 320 / box.w,
// y * 200 / box.h), and the bars are black. Not `exact` (a GL renderer,
// which rounds its own way), only the middle of each frame pixel's block
// is looked at.
int Mismatches(const Expected& e, int depth, int w = 960, int h = 720, bool report = true,
               bool exact = true) {
  if (!e.shot || e.shot->width != w || e.shot->height != h) {
    if (report) ADD_FAILURE() << e.step << ": no " << w << " x " << h << " screenshot";
    return -1;
  }
  WindowRect box = Letterbox(w, h);
  int wrong = 0;
  auto check = [&](int x, int y, uint32_t want) {
    uint32_t shows = e.shot->At(x, y) & KeptBits(depth);
    if (shows != want && ++wrong <= 3 && report)
      ADD_FAILURE() << e.step << ": window pixel " << x << "," << y << " shows " << std::hex
                    << shows << ", wanted " << want;
  };
  if (!exact) {
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        check(box.x + int((x + 0.5) * box.w / kScreenWidth),
              box.y + int((y + 0.5) * box.h / kScreenHeight),
              e.colours[e.frame[y * kScreenWidth + x]] & KeptBits(depth));
    return wrong;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int fx = x - box.x, fy = y - box.y;
      bool bar = fx < 0 || fy < 0 || fx >= box.w || fy >= box.h;
      uint32_t want = 0;
      if (!bar) {
        uint8_t i = e.frame[fy * kScreenHeight / box.h * kScreenWidth + fx * kScreenWidth / box.w];
        want = e.colours[i] & KeptBits(depth);
      }
      check(x, y, want);
    }
  return wrong;
}

TEST_P(WindowPictureTest, ShowsTheFrameOfEachRetraceThroughTheDac) {
  UseScreen(1280, 1024, GetParam().depth, GetParam().shared_memory);
  std::vector<Expected> steps;
  bool exact = !GetParam().render_driver;
  int code = RunInWindow(Titled(), [&](Machine& m) {
    uint8_t* fb = FrameBuffer(m);
    std::string id = FindWindow("advert");
    auto expect = [&](const char* step) {
      steps.push_back({step, {fb, fb + kScreenWidth * kScreenHeight}, m.vga.dac_rgb, {}});
    };
    int depth = GetParam().depth;
    auto look = [&] {
      steps.back().shot = ShotWhen(m, id, [&](const Screenshot& shot) {
        Expected e = steps.back();
        e.shot = shot;
        return Mismatches(e, depth, 960, 720, false, exact) == 0;
      });
    };
    SetMode13(m);
    std::vector<uint8_t> dac = TestDac();
    DacLoad(m, 0, 256, dac.data());
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) fb[y * kScreenWidth + x] = PatternAt(x, y);
    expect("first frame");
    ShowAndSettle(m);
    look();

    // Drawing after the retrace stays unseen until the next one.
    for (int i = 0; i < kScreenHeight; ++i) fb[i * kScreenWidth + i] = 0;
    for (int y = 120; y < 130; ++y) std::fill_n(fb + y * kScreenWidth + 300, 20, 77);
    expect("without a retrace");
    steps.back().frame = steps[0].frame;
    Delay(m, 50);
    look();

    expect("a few pixels changed");
    ShowAndSettle(m);
    look();

    std::vector<uint8_t> reversed;
    for (int i = 255; i >= 0; --i) reversed.insert(reversed.end(), &dac[3 * i], &dac[3 * i + 3]);
    DacLoad(m, 0, 256, reversed.data());
    expect("only the DAC changed");
    ShowAndSettle(m);
    look();

    std::fill_n(fb, kScreenWidth * kScreenHeight, 0);
    expect("cleared");
    ShowAndSettle(m);
    look();
    Halt(0);
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(steps.size(), 5u);
  for (const Expected& e : steps)
    EXPECT_EQ(Mismatches(e, GetParam().depth, 960, 720, true, exact), 0) << e.step;
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowPictureTest, ::testing::ValuesIn(kPresentations), CaseName{});

struct Placement {
  const char* name;
  bool fullscreen;
  int resize_w, resize_h;  // 0: leave the window as it opens
  int window_w, window_h;
  int left, top, right, bottom;  // where the picture lies in the window
  int screen_w = 1280, screen_h = 1024;
};

class WindowPlacementTest
    : public WindowTest,
      public ::testing::WithParamInterface<std::tuple<Placement, Presentation>> {
 protected:
  ScopedEnv render_driver{"SDL_RENDER_DRIVER", std::get<1>(GetParam()).render_driver};
  MesaLeaksIgnored mesa{std::get<1>(GetParam())};
};

// What is wrong with the picture's place in `shot`, empty when nothing.
// Rounding at the edges is the renderer's; a pixel away from them is not.
std::string WronglyPlaced(const Screenshot& shot, const Placement& p) {
  if (shot.width != p.window_w || shot.height != p.window_h)
    return "window " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      bool inside = x >= p.left + 1 && x < p.right - 1 && y >= p.top + 1 && y < p.bottom - 1;
      bool outside = x < p.left - 1 || x >= p.right + 1 || y < p.top - 1 || y >= p.bottom + 1;
      uint32_t at = shot.At(x, y);
      if ((inside && at != 0xFFFFFFu) || (outside && at != 0))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(at);
    }
  return "";
}

TEST_P(WindowPlacementTest, PictureIsFourToThreeWithBlackBars) {
  const Placement& p = std::get<0>(GetParam());
  UseScreen(p.screen_w, p.screen_h, std::get<1>(GetParam()).depth);
  std::optional<Screenshot> shot;
  WindowOptions options = Titled();
  options.fullscreen = p.fullscreen;
  int code = RunInWindow(options, [&](Machine& m) {
    SetMode13(m);
    std::fill_n(FrameBuffer(m), kScreenWidth * kScreenHeight, 15);  // white
    std::string id = FindWindow("advert");
    if (p.resize_w)
      Shell("xdotool windowsize --sync " + id + " " + std::to_string(p.resize_w) + " " +
            std::to_string(p.resize_h));
    ShowAndSettle(m);
    shot = ShotWhen(m, id, [&](const Screenshot& s) { return WronglyPlaced(s, p).empty(); });
    Halt(0);
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(WronglyPlaced(*shot, p), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowPlacementTest,
    ::testing::Combine(
        // The first size: a whole multiple of 320 x 240 within 90 % of the screen.
        ::testing::Values(
            Placement{"Opening", false, 0, 0, 960, 720, 0, 0, 960, 720},
            Placement{"OpeningOn800x600", false, 0, 0, 640, 480, 0, 0, 640, 480, 800, 600},
            Placement{"OpeningOn640x480", false, 0, 0, 320, 240, 0, 0, 320, 240, 640, 480},
            // Larger: the largest whole multiple that fits, centred.
            Placement{"Wide", false, 1000, 500, 1000, 500, 180, 10, 820, 490},
            Placement{"Tall", false, 600, 800, 600, 800, 140, 280, 460, 520},
            Placement{"Dragged", false, 1100, 860, 1100, 860, 70, 70, 1030, 790},
            Placement{"Fullscreen", true, 0, 0, 1280, 1024, 0, 32, 1280, 992},
            Placement{"FullscreenOn1920x1080", true, 0, 0, 1920, 1080, 320, 60, 1600, 1020, 1920,
                      1080},
            // Smaller than 320 x 240: the largest 4:3 part.
            Placement{"Tiny", false, 200, 300, 200, 300, 0, 75, 200, 225}),
        ::testing::ValuesIn(kPresentations)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// Screen pixels per frame column and row, read back from the server: every
// column equally wide, rows differing by one at most, black around. Frame
// pixels take one of four colours by the evenness of their column and row,
// so each run of one colour along a screen row is one column, and down a
// screen column one row.
struct Even {
  const char* name;
  bool fullscreen;
  int resize_w, resize_h;  // 0: leave the window as it opens
  int screen_w, screen_h;
  int column_w;  // screen pixels a column is wide
};

constexpr uint32_t kEvenColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// The lengths of the runs of one colour in the n pixels `at` gives; black ones
// (the bars) left out.
std::vector<int> Runs(int n, const std::function<uint32_t(int)>& at) {
  std::vector<int> runs;
  uint32_t before = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t c = at(i);
    if (c != 0 && c == before)
      ++runs.back();
    else if (c != 0)
      runs.push_back(1);
    before = c;
  }
  return runs;
}

// What is uneven in `shot`, empty when nothing.
std::string Uneven(const Screenshot& shot, const Even& e) {
  int want_w = e.fullscreen ? e.screen_w : e.resize_w,
      want_h = e.fullscreen ? e.screen_h : e.resize_h;
  if (want_w && (shot.width != want_w || shot.height != want_h))
    return "window " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  auto row = [&](int y) { return Runs(shot.width, [&](int x) { return shot.At(x, y); }); };
  auto column = [&](int x) { return Runs(shot.height, [&](int y) { return shot.At(x, y); }); };
  int row_lo = e.column_w * 6 / 5, row_hi = (e.column_w * 6 + 4) / 5;
  for (int y = 0; y < shot.height; y += 7) {
    std::vector<int> runs = row(y);
    if (runs.empty()) continue;  // a bar
    if (runs.size() != size_t(kScreenWidth))
      return "row " + std::to_string(y) + ": " + std::to_string(runs.size()) + " columns";
    for (int x = 0; x < kScreenWidth; ++x)
      if (runs[x] != e.column_w)
        return "column " + std::to_string(x) + " is " + std::to_string(runs[x]) + " wide";
  }
  for (int x = 0; x < shot.width; x += 7) {
    std::vector<int> runs = column(x);
    if (runs.empty()) continue;
    if (runs.size() != size_t(kScreenHeight))
      return "column at " + std::to_string(x) + ": " + std::to_string(runs.size()) + " rows";
    for (int y = 0; y < kScreenHeight; ++y)
      if (runs[y] < row_lo || runs[y] > row_hi)
        return "row " + std::to_string(y) + " is " + std::to_string(runs[y]) + " tall";
  }
  WindowRect box = Letterbox(shot.width, shot.height);
  if (box.w != kScreenWidth * e.column_w) return "picture " + std::to_string(box.w) + " wide";
  for (int y : {0, box.y - 1, box.y + box.h, shot.height - 1})
    for (int x : {0, box.x - 1, box.x + box.w, shot.width - 1})
      if (x >= 0 && y >= 0 && x < shot.width && y < shot.height &&
          (x < box.x || x >= box.x + box.w || y < box.y || y >= box.y + box.h) &&
          shot.At(x, y) != 0)
        return "bar pixel " + std::to_string(x) + "," + std::to_string(y) + " not black";
  return "";
}

class WindowEvenPixelsTest : public WindowTest,
                             public ::testing::WithParamInterface<std::tuple<Even, Presentation>> {
 protected:
  ScopedEnv render_driver{"SDL_RENDER_DRIVER", std::get<1>(GetParam()).render_driver};
  MesaLeaksIgnored mesa{std::get<1>(GetParam())};
};

TEST_P(WindowEvenPixelsTest, EveryColumnAsWideAsTheNext) {
  const Even& e = std::get<0>(GetParam());
  UseScreen(e.screen_w, e.screen_h, std::get<1>(GetParam()).depth,
            std::get<1>(GetParam()).shared_memory);
  std::optional<Screenshot> shot;
  WindowOptions options = Titled();
  options.fullscreen = e.fullscreen;
  int code = RunInWindow(options, [&](Machine& m) {
    SetMode13(m);
    std::vector<uint8_t> dac(256 * 3, 0);
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c)
        dac[3 * i + c] = (kEvenColours[i] >> (16 - 8 * c)) & 0xFF ? 63 : 0;
    DacLoad(m, 0, 256, dac.data());
    uint8_t* fb = FrameBuffer(m);
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) fb[y * kScreenWidth + x] = uint8_t(x % 2 + y % 2 * 2);
    std::string id = FindWindow("advert");
    if (e.resize_w)
      Shell("xdotool windowsize --sync " + id + " " + std::to_string(e.resize_w) + " " +
            std::to_string(e.resize_h));
    ShowAndSettle(m);
    shot = ShotWhen(m, id, [&](const Screenshot& s) { return Uneven(s, e).empty(); });
    Halt(0);
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(Uneven(*shot, e), "");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowEvenPixelsTest,
    ::testing::Combine(::testing::Values(Even{"FullscreenOn1920x1080", true, 0, 0, 1920, 1080, 4},
                                         Even{"FullscreenOn1280x1024", true, 0, 0, 1280, 1024, 4},
                                         Even{"DraggedTo1100x860", false, 1100, 860, 1280, 1024, 3},
                                         Even{"Opening", false, 0, 0, 1280, 1024, 3}),
                       ::testing::ValuesIn(kPresentations)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// advert itself in the window, held at chosen frames: each time, once the
// window has shown the frame taken at that retrace, it must be that frame.
// The program waits meanwhile, so no timing matters: a frame is looked at
// until it shows or ten seconds pass.
struct HeldFrames : HostPort {
  HostPort& window;
  std::string id;
  int depth, w, h;
  uint64_t frames = 0, key_frame = 0, fade_frames = 0;
  std::array<uint32_t, 256> last_dac{};
  std::optional<Expected> held;
  std::vector<std::pair<std::string, int>> results;  // step, mismatches

  HeldFrames(HostPort& win, std::string window_id, int d, int width, int height)
      : window(win), id(std::move(window_id)), depth(d), w(width), h(height) {}

  // In the loop, in the zoom (counted from the key) and in the fade (the
  // frames whose DAC changed since the one before, counted from the key).
  const char* Phase(Machine& m) {
    if (key_frame == 0) return frames == 3 || frames == 60 || frames == 200 ? "loop" : nullptr;
    bool dac_step = m.vga.dac_rgb != last_dac;
    if (dac_step) ++fade_frames;
    uint64_t after_key = frames - key_frame;
    if (after_key == 5 || after_key == 150 || after_key == 400) return "zoom";
    if (dac_step && (fade_frames == 2 || fade_frames == 30 || fade_frames == 59)) return "fade";
    return nullptr;
  }

  void Flush(Machine& m) override { window.Flush(m); }
  void ShowFrame(Machine& m) override {
    window.ShowFrame(m);
    ++frames;
    const char* phase = Phase(m);
    last_dac = m.vga.dac_rgb;
    if (!phase) return;
    const uint8_t* fb = MemoryAt(m, kFrameBuffer);
    std::string step = std::string(phase) + " frame " + std::to_string(frames);
    held = Expected{"", {fb, fb + kScreenWidth * kScreenHeight}, m.vga.dac_rgb, {}};
    results.push_back({step, -1});
  }
  void Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) override {
    if (held) Check(m);
    window.Wait(m, deadline_ns, wake_on_key);
  }
  void Check(Machine& m) {
    held->step = results.back().first.c_str();
    for (int tries = 0; tries < 100; ++tries) {
      window.Wait(m, ClockNow(m) + 20'000'000, false);  // the window paints in here
      held->shot = TakeScreenshot(id);
      results.back().second = Mismatches(*held, depth, w, h, false);
      if (results.back().second == 0) break;
    }
    if (results.back().second != 0) Mismatches(*held, depth, w, h, true);
    held.reset();
    if (key_frame == 0 && frames == 200) {
      Shell("xdotool windowfocus --sync " + id + " key space");
      key_frame = frames;
    }
  }
};

struct AdvertScreen {
  const char* name;
  int screen_w, screen_h, depth;
  int window_w, window_h;  // the first size on that screen
  bool shared_memory = true;
};

class WindowAdvertTest : public WindowTest, public ::testing::WithParamInterface<AdvertScreen> {};

TEST_P(WindowAdvertTest, ShowsEachHeldFrameOfTheLoopTheZoomAndTheFade) {
  const AdvertScreen& s = GetParam();
  UseScreen(s.screen_w, s.screen_h, s.depth, s.shared_memory);
  std::optional<HeldFrames> held;
  int code = RunInWindow(Titled(), [&](Machine& m) {
    held.emplace(*m.host, FindWindow("advert"), s.depth, s.window_w, s.window_h);
    m.host = &*held;
    Advert a{m};
    AdvertMain(a);
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(held);
  std::vector<std::string> steps;
  for (const auto& [step, wrong] : held->results) {
    steps.push_back(step.substr(0, step.find(' ')));
    EXPECT_EQ(wrong, 0) << step;
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"loop", "loop", "loop", "zoom", "zoom", "zoom", "fade",
                                             "fade", "fade"}));
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowAdvertTest,
                         ::testing::Values(AdvertScreen{"At960x720", 1280, 1024, 24, 960, 720},
                                           AdvertScreen{"At640x480", 800, 600, 24, 640, 480},
                                           AdvertScreen{"On16Bits", 1280, 1024, 16, 960, 720},
                                           AdvertScreen{"On15Bits", 1280, 1024, 15, 960, 720},
                                           AdvertScreen{"WithoutSharedMemory", 1280, 1024, 24, 960,
                                                        720, false}),
                         CaseName{});

struct KeyCase {
  const char* keys;  // xdotool key names
  std::string bytes;
};

// What the program reads, up to the '.' that ends each case; a case that
// never gets its '.' reads as a timeout.
std::string ReadUntilFullStop(Machine& m) {
  std::string got;
  uint64_t give_up = ClockNow(m) + 5000000000ull;
  while (ClockNow(m) < give_up) {
    if (!KeyPressed(m)) {
      Delay(m, 5);
      continue;
    }
    uint8_t b = ReadKey(m);
    if (b == '.') return got;
    got += static_cast<char>(b);
  }
  return got + "<timeout>";
}

TEST_F(WindowTest, KeyPressesBecomeDosKeyBytes) {
  const std::vector<KeyCase> cases = {
      {"a", "a"},
      {"shift+a", "A"},
      {"1", "1"},
      {"shift+1", "!"},
      {"space", " "},
      {"minus", "-"},
      {"adiaeresis", "\x84"},
      {"ssharp", "\xe1"},
      {"dead_acute e", "\x82"},
      {"EuroSign", "\0\x12"s},  // not in code page 437: the scan code of E, its key
      // keysyms the layout lacks, which xdotool puts on a spare keycode
      {"Cyrillic_a", "?"},
      {"a Cyrillic_a", "a?"},
      {"Cyrillic_a Cyrillic_be", "??"},
      {"Return", "\r"},
      {"KP_Enter", "\r"},
      {"Escape", "\x1b"},
      {"BackSpace", "\b"},
      {"Tab", "\t"},
      {"shift+Tab", "\0\x0f"s},
      {"ctrl+a", "\x01"},
      {"Home", "\0G"s},
      {"Up", "\0H"s},
      {"Prior", "\0I"s},
      {"Left", "\0K"s},
      {"Right", "\0M"s},
      {"End", "\0O"s},
      {"Down", "\0P"s},
      {"Next", "\0Q"s},
      {"Insert", "\0R"s},
      {"Delete", "\0S"s},
      {"F1", "\0;"s},
      {"F5", "\0?"s},
      {"F10", "\0D"s},
      {"F11", "\0\x85"s},
      {"F12", "\0\x86"s},
      {"KP_Home", "\0G"s},  // Num Lock is off
      {"KP_Down", "\0P"s},
      {"Shift_L", ""},
      {"Shift_R", ""},
      {"Control_L", ""},
      {"Control_R", ""},
      {"Alt_L", ""},
      {"Super_L", ""},
      {"Caps_Lock Caps_Lock", ""},
      {"Num_Lock Num_Lock", ""},
  };
  ASSERT_TRUE(Shell("setxkbmap de"));  // a layout with keys beyond ASCII
  std::vector<std::string> got;
  int code = RunInWindow(Titled(), [&](Machine& m) {
    std::string id = FindWindow("advert");
    Shell("xdotool windowfocus --sync " + id);
    for (const KeyCase& c : cases) {
      Shell("xdotool key "s + c.keys + " period");
      got.push_back(ReadUntilFullStop(m));
    }
    Halt(0);
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(got[i], cases[i].bytes) << "keys: " << cases[i].keys;
}

// Keys typed while the program is busy, far more than the ring's fifteen:
// none is lost, and the order stays; a Ctrl-C behind them still acts at once.
TEST_F(WindowTest, KeysTypedAheadWaitForTheRingAndCtrlCDoesNot) {
  const std::string typed = "the quick brown fox jumps over the lazy dog";
  std::string got;
  int code = RunInWindow(Titled(), [&](Machine& m) {
    Shell("xdotool windowfocus --sync " + FindWindow("advert") + " type --delay 2 '" + typed +
          ".'");
    Delay(m, 300);
    got = ReadUntilFullStop(m);
    Shell("xdotool type --delay 2 '" + typed + "'");
    Shell("xdotool key ctrl+c");
    for (int i = 0; i < 1000; ++i) Delay(m, 5);  // busy, reading no key
    Halt(42);
  });
  EXPECT_EQ(got, typed);
  EXPECT_EQ(code, 255);
}

// A client message as a window manager sends it when the user closes a window.
void SendDeleteWindow(const std::string& id) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window w = std::stoul(id);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XCloseDisplay(d);
}

bool WindowListed(const std::string& title) {
  auto out = Shell("xdotool search --name '^" + title + "$'");
  return out && !out->empty();
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramWithZero) {
  bool went_on = false;
  int code = RunInWindow(Titled(), [&](Machine& m) {
    SendDeleteWindow(FindWindow("advert"));
    Delay(m, 5000);
    went_on = true;
    Halt(42);
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(went_on);
  EXPECT_FALSE(WindowListed("advert"));
}

class WindowBreakKeyTest : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowBreakKeyTest, IsABreak) {
  int code = RunInWindow(Titled(), [&](Machine& m) {
    Shell("xdotool windowfocus --sync " + FindWindow("advert") + " key " + GetParam());
    Delay(m, 5000);
    Halt(42);
  });
  EXPECT_EQ(code, 255);
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowBreakKeyTest, ::testing::Values("ctrl+c", "ctrl+Pause"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(name.find('+') + 1);
                         });

TEST_F(WindowTest, HaltEndsWithItsCodeAndTheWindowCloses) {
  bool seen = false;
  int code = RunInWindow(Titled(), [&](Machine&) {
    seen = !FindWindow("advert").empty();
    Halt(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(WindowListed("advert"));
}

TEST_F(WindowTest, ReturningFromTheProgramEndsWithZero) {
  EXPECT_EQ(RunInWindow(Titled(), [](Machine& m) { Delay(m, 10); }), 0);
}

class WindowSignalTest : public WindowTest, public ::testing::WithParamInterface<int> {};

// The signal comes while the program blocks in a key read, which must not
// keep it waiting for a key that never comes.
TEST_P(WindowSignalTest, SignalEndsABlockingKeyWaitWith255) {
  std::thread sender;
  int code = RunInWindow(Titled(), [&](Machine& m) {
    sender = std::thread([program = gettid()] {
      WaitForState(program, 'S');  // asleep in the read
      kill(getpid(), GetParam());
    });
    ReadKey(m);
    Halt(42);
  });
  sender.join();
  EXPECT_EQ(code, 255);
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

struct NoDisplayCase {
  const char* name;
  const char* display;
  std::string message;
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, OneLineNamingWhatIsMissingAndExitOne) {
  ScopedEnv display("DISPLAY", GetParam().display);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  bool ran = false;
  testing::internal::CaptureStderr();
  WindowOptions options;
  options.title = "intro";  // the messages are the caller's, whoever it is
  int code = RunInWindow(options, [&](Machine&) { ran = true; });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(err.rfind(GetParam().message, 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Missing, NoDisplayTest,
    ::testing::Values(
        NoDisplayCase{"Unset", nullptr,
                      "intro: cannot open a window: no display (DISPLAY is not set)\n"},
        NoDisplayCase{"NoServer", ":4999",
                      "intro: cannot open a window: cannot connect to display :4999"}),
    CaseName{});

}  // namespace
