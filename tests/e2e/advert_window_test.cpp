// advert itself in a window on a private Xvfb: it shows its picture, a key
// ends it with 0, a break with 255, and without a display it says so.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "support/named_case.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace {

using named_case::PrintTo;

namespace fs = std::filesystem;

class AdvertWindowTest : public ::testing::Test {
 protected:
  void StartDisplay() {
    ASSERT_TRUE(xvfb.Start()) << "could not start Xvfb";
    display.emplace("DISPLAY", xvfb.display.c_str());
  }
  pid_t StartAdvert(const std::string& on_display) {
    return SpawnOnDisplay({ADVERT_BINARY}, on_display, dir + "/stderr");
  }
  std::string Stderr() const {
    std::ifstream f(dir + "/stderr");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  TempWorkDir work;
  std::string dir = work.path.string();
  Xvfb xvfb;
  std::optional<ScopedEnv> display;
};

// The middle of frame pixel (x, y) in the 960 x 720 window: 3 x 3.6 screen
// pixels each.
uint32_t WindowPixel(const Screenshot& s, int x, int y) {
  return s.At(x * 3 + 1, int((y + 0.5) * 3.6));
}

// Screenshots of window `id` until `shows` holds for one, ten seconds at
// most; the last one.
std::optional<Screenshot> ShotWhen(const std::string& id,
                                   const std::function<bool(const Screenshot&)>& shows) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<Screenshot> shot;
  do shot = TakeScreenshot(id);
  while (!(shot && shot->width == 960 && shot->height == 720 && shows(*shot)) &&
         std::chrono::steady_clock::now() < give_up);
  return shot;
}

// Once the picture band (rows 50..150) shows more than a few colours, the
// picture is up and the frame loop runs.
bool PictureShown(const Screenshot& s) {
  std::set<uint32_t> colours;
  for (int y = 50; y <= 150; ++y)
    for (int x = 0; x < 320; ++x) colours.insert(WindowPixel(s, x, y));
  return colours.size() > 8;
}

TEST_F(AdvertWindowTest, ShowsThePictureBandAndAKeyEndsItWithZero) {
  StartDisplay();
  std::string record = std::string(ADVERT_BINARY) + " --record " + dir + "/frames >/dev/null 2>&1";
  ASSERT_EQ(std::system(record.c_str()), 0);
  auto recorded = LoadImage(dir + "/frames/000035.png");
  ASSERT_TRUE(recorded);

  pid_t advert = StartAdvert(xvfb.display);
  std::string id = FindWindow("advert");
  // The picture stands still; only the two lines and the scroller's dots
  // cross it, and those differ from frame to frame.
  constexpr int total = 101 * 320;
  auto same = [&](const Screenshot& shot) {
    int n = 0;
    for (int y = 50; y <= 150; ++y)
      for (int x = 0; x < 320; ++x) n += WindowPixel(shot, x, y) == recorded->At(x, y);
    return n;
  };
  auto shot = ShotWhen(id, [&](const Screenshot& s) { return same(s) > total * 9 / 10; });
  Shell("xdotool windowfocus --sync " + id + " key space");
  EXPECT_EQ(WaitForExit(advert, 60000), 0) << Stderr();
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 960);
  ASSERT_EQ(shot->height, 720);
  EXPECT_GT(same(*shot), total * 9 / 10) << same(*shot) << " of " << total << " pixels as recorded";
  std::map<uint32_t, int> colours;
  for (int y = 50; y <= 150; ++y)
    for (int x = 0; x < 320; ++x) ++colours[recorded->At(x, y)];
  int commonest = 0;
  for (auto [colour, n] : colours) commonest = std::max(commonest, n);
  EXPECT_LT(commonest, total / 2) << "the recorded band is nearly one colour";
}

class AdvertBreakTest : public AdvertWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(AdvertBreakTest, BreakFromTheTerminalEndsItWith255) {
  StartDisplay();
  pid_t advert = StartAdvert(xvfb.display);
  ASSERT_FALSE(FindWindow("advert").empty());
  kill(advert, GetParam());
  EXPECT_EQ(WaitForExit(advert, 10000), 255) << Stderr();
}

INSTANTIATE_TEST_SUITE_P(Signals, AdvertBreakTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A key that code page 437 has no character for ends the intro as any key
// does on a PC: here a Cyrillic letter, typed on a Russian layout.
TEST_F(AdvertWindowTest, ACyrillicLetterEndsItWithZero) {
  StartDisplay();
  ASSERT_TRUE(Shell("setxkbmap ru"));
  pid_t advert = StartAdvert(xvfb.display);
  std::string id = FindWindow("advert");
  ASSERT_FALSE(id.empty());
  Shell("xdotool windowfocus --sync " + id + " key Cyrillic_ef");
  EXPECT_EQ(WaitForExit(advert, 60000), 0) << Stderr();
}

// A keysym the layout lacks: xdotool puts it on a spare keycode, which has
// no PC scan code (so do VNC servers and on-screen keyboards); it is a key
// all the same.
TEST_F(AdvertWindowTest, ALetterOnAKeycodeWithoutScanCodeEndsItWithZero) {
  StartDisplay();
  ASSERT_TRUE(Shell("setxkbmap us"));
  pid_t advert = StartAdvert(xvfb.display);
  std::string id = FindWindow("advert");
  ASSERT_FALSE(id.empty());
  Shell("xdotool windowfocus --sync " + id + " key Cyrillic_a");
  EXPECT_EQ(WaitForExit(advert, 60000), 0) << Stderr();
}

// Another client destroys the window: XDestroyWindow, as a window manager's
// or a tool's doing.
void DestroyWindow(const std::string& id) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XDestroyWindow(d, std::stoul(id));
  XSync(d, False);
  XCloseDisplay(d);
}

struct GoneCase {
  const char* name;
  std::function<void(const std::string& window, Xvfb& xvfb)> take_away;
  std::string message;  // the one line advert leaves, less the display's name
  bool names_display;
};

class AdvertGoneTest : public AdvertWindowTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(AdvertGoneTest, IsOneLineAndExitOne) {
  StartDisplay();
  pid_t advert = StartAdvert(xvfb.display);
  std::string id = FindWindow("advert");
  ASSERT_FALSE(id.empty());
  auto shot = ShotWhen(id, PictureShown);
  ASSERT_TRUE(shot && PictureShown(*shot)) << "the picture never showed";
  std::string display = xvfb.display;
  GetParam().take_away(id, xvfb);
  EXPECT_EQ(WaitForExit(advert, 10000), 1);
  if (!GetParam().names_display) display.clear();
  EXPECT_EQ(Stderr(), "advert: " + GetParam().message + display + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AdvertGoneTest,
    ::testing::Values(
        GoneCase{"WindowDestroyed", [](const std::string& id, Xvfb&) { DestroyWindow(id); },
                 "the window was destroyed", false},
        GoneCase{"ClientKilled",
                 [](const std::string& id, Xvfb&) { Shell("xkill -id " + id + " >/dev/null"); },
                 "lost the connection to display ", true},
        GoneCase{"ServerGone", [](const std::string&, Xvfb& x) { x.Stop(); },
                 "lost the connection to display ", true}),
    CaseName{});

TEST_F(AdvertWindowTest, NoDisplayIsOneLineAndExitOne) {
  pid_t advert = StartAdvert("");
  EXPECT_EQ(WaitForExit(advert, 10000), 1);
  EXPECT_EQ(Stderr(), "advert: cannot open a window: no display (DISPLAY is not set)\n");
}

}  // namespace
