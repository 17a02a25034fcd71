// advert as built, recorded headless: what its displayed frames show, and its
// command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/png.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int code = -1;
  std::string out, err;
};

struct AdvertRun : ::testing::Test {
  TempWorkDir work;
  fs::path dir = work.path;

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Result Advert(const std::string& args) {
    std::string cmd = std::string(ADVERT_BINARY) + " " + args + " >" + (dir / "out").string() +
                      " 2>" + (dir / "err").string() + " </dev/null";
    int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(dir / "out");
    r.err = Slurp(dir / "err");
    return r;
  }
  std::string Frame(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", n);
    return (dir / "frames" / name).string();
  }
};

constexpr uint8_t kLine = 253, kDot = 254;
constexpr int kKeyAt = 700;
// The frame loop until the key, the zoom's 101 steps, the transition's 919
// scroller frames and the 60 fade steps, each displayed once.
constexpr int kFrames = kKeyAt + 101 + 919 + 60;

// Row of the horizontal line and column of the vertical one.
std::pair<int, int> Lines(const PngImage& f) {
  int row = -1, column = -1;
  for (int r = 50; r <= 150 && row < 0; ++r) {
    int n = 0;
    for (int c = 0; c < 320; ++c) n += f.At(c, r) == kLine;
    if (n > 250) row = r;
  }
  for (int c = 0; c < 320 && column < 0; ++c) {
    int n = 0;
    for (int r = 50; r <= 150; ++r) n += f.At(c, r) == kLine;
    if (n > 80) column = c;
  }
  return {row, column};
}

TEST_F(AdvertRun, RecordingShowsTheSceneFramesInOrderAndEndsBlack) {
  Result r = Advert("--record " + (dir / "frames").string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  int count = 0;
  for (const auto& e : fs::directory_iterator(dir / "frames")) count += e.is_regular_file();
  EXPECT_EQ(count, kFrames);
  EXPECT_TRUE(fs::exists(Frame(kFrames - 1)));

  PngImage first;
  ASSERT_EQ(PngRead(Frame(0), first), "");
  ASSERT_EQ(first.width, 320);
  ASSERT_EQ(first.height, 200);
  EXPECT_EQ(Lines(first), std::pair(50, 1));
  // The picture's black and its blue, the lines black, the scroller violet.
  EXPECT_EQ(first.palette[75], (std::array<uint8_t, 3>{0, 0, 81}));
  EXPECT_EQ(first.palette[kLine], (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(first.palette[kDot], (std::array<uint8_t, 3>{162, 0, 162}));

  PngImage later;
  ASSERT_EQ(PngRead(Frame(99), later), "");
  EXPECT_EQ(Lines(later), std::pair(149, 199));
  // Outside the lines and the dots the band holds the picture: mostly its
  // dark blue 75, nothing of the effect colours.
  int blue = 0, effects = 0;
  for (int y = 50; y <= 150; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t v = later.At(x, y);
      blue += v == 75;
      effects += v >= 240 && v != kLine && v != kDot;
    }
  EXPECT_GT(blue, 3000);
  EXPECT_EQ(effects, 0);
  // The four logos, in the logo greys, in their corners.
  const int corners[4][2] = {{2, 2}, {300, 2}, {2, 193}, {300, 193}};
  for (const auto& c : corners) {
    int greys = 0;
    for (int y = c[1]; y < c[1] + 6; ++y)
      for (int x = c[0]; x < c[0] + 20; ++x) greys += later.At(x, y) >= 242 && later.At(x, y) <= 249;
    EXPECT_GT(greys, 20) << c[0] << "," << c[1];
  }

  PngImage last;
  ASSERT_EQ(PngRead(Frame(kFrames - 1), last), "");
  for (int i = 0; i < 256; ++i) EXPECT_EQ(last.palette[i], (std::array<uint8_t, 3>{})) << i;
  PngImage before_fade;
  ASSERT_EQ(PngRead(Frame(kFrames - 61), before_fade), "");
  EXPECT_EQ(before_fade.palette[75], (std::array<uint8_t, 3>{0, 0, 81}));
}

TEST_F(AdvertRun, KeyAtChoosesWhenTheLoopEnds) {
  Result r = Advert("--record " + (dir / "frames").string() + " --key-at 10");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(Frame(kFrames - kKeyAt + 10 - 1)));
  EXPECT_FALSE(fs::exists(Frame(kFrames - kKeyAt + 10)));
}

struct OptionCase {
  const char* args;
  int code;
  const char* out_has;
  const char* err_has;
};

TEST_F(AdvertRun, CommandLine) {
  const OptionCase cases[] = {
      {"--help", 0, "--record DIR", ""},
      {"--version", 0, "advert " VORN_VERSION, ""},
      {"--bogus", 2, "", "unknown option --bogus"},
      {"--record", 2, "", "--record needs a value"},
      {"--key-at 5", 2, "", "--key-at goes with --record"},
      {"--record x --key-at soon", 2, "", "not a frame number: soon"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Advert(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    if (c.code == 2) {
      EXPECT_NE(r.err.find("usage: advert"), std::string::npos) << r.err;
    }
  }
}

TEST_F(AdvertRun, RecordingIntoAPlaceThatCannotHoldIt) {
  std::ofstream(dir / "file") << "x";
  Result r = Advert("--record " + (dir / "file").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find((dir / "file").string()), std::string::npos) << r.err;
}

}  // namespace
