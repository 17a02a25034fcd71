// The frames ffmpeg is fed, made from a screen and a DAC: where each screen
// pixel lands, and in which colour.
#include "host/recorder/video_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenWidth * kScreenHeight);
  uint32_t dac[256];
  Screen() {
    std::mt19937 random(3);
    for (uint8_t& p : pixels) p = uint8_t(random());
    for (uint32_t& c : dac) c = random() & 0xFFFFFF;
  }
};

// The screen's row shown on each of the GIF's 480 rows: 2 or 3 rows a pixel,
// in order, none left out.
TEST(VideoFrames, TheGifFrameIsEachPixelTwoWideAndTwoOrThreeTall) {
  Screen s;
  std::vector<uint8_t> f;
  BuildPal8(s.pixels.data(), s.dac, true, f);
  ASSERT_EQ(f.size(), size_t(kGifWidth * kGifHeight + 1024));
  std::vector<int> rows_of(kScreenHeight);
  int sy = 0;
  for (int y = 0; y < kGifHeight; ++y) {
    const uint8_t* row = f.data() + y * kGifWidth;
    // Which screen row this is: the current one or the next.
    auto same = [&](int r) {
      for (int x = 0; x < kGifWidth; ++x)
        if (row[x] != s.pixels[r * kScreenWidth + x / 2]) return false;
      return true;
    };
    if (!same(sy)) ++sy;
    ASSERT_LT(sy, kScreenHeight);
    ASSERT_TRUE(same(sy)) << "GIF row " << y;
    ++rows_of[sy];
  }
  EXPECT_EQ(sy, kScreenHeight - 1);
  for (int r = 0; r < kScreenHeight; ++r) EXPECT_TRUE(rows_of[r] == 2 || rows_of[r] == 3) << r;
}

// (The random DAC holds each colour once.)
TEST(VideoFrames, Pal8FramesEndInTheDacAsOpaqueNativeWords) {
  Screen s;
  for (bool gif : {false, true}) {
    SCOPED_TRACE(gif);
    std::vector<uint8_t> f;
    BuildPal8(s.pixels.data(), s.dac, gif, f);
    size_t pixels = gif ? kGifWidth * kGifHeight : kScreenWidth * kScreenHeight;
    ASSERT_EQ(f.size(), pixels + 1024);
    if (!gif) {
      EXPECT_TRUE(std::equal(s.pixels.begin(), s.pixels.end(), f.begin()));
    }
    for (int i = 0; i < 256; ++i) {
      uint32_t word;
      std::memcpy(&word, f.data() + pixels + 4 * i, 4);
      EXPECT_EQ(word, 0xFF000000u | s.dac[i]) << i;
    }
  }
}

// ffmpeg's GIF encoder loses pixels whose entry repeats an earlier entry's
// colour: in the GIF's frame no two entries are alike, and each pixel's entry
// still holds its DAC colour.
TEST(VideoFrames, TheGifPaletteHoldsEachColourOnce) {
  Screen s;
  const struct {
    const char* what;
    std::function<uint32_t(int)> dac;
  } cases[] = {
      {"a dark DAC: everything black", [](int) { return 0u; }},
      {"greys repeated at the top",
       [](int i) { return i < 248 ? uint32_t(i) * 0x010101 : 0x282828u; }},
      {"eight colours over and over", [](int i) { return uint32_t(i % 8) * 0x1F1F1F; }},
      {"spares that the DAC holds", [](int i) { return i < 128 ? uint32_t(i) : 0x000000u; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 256; ++i) s.dac[i] = c.dac(i);
    std::vector<uint8_t> f;
    BuildPal8(s.pixels.data(), s.dac, true, f);
    ASSERT_EQ(f.size(), size_t(kGifWidth * kGifHeight + 1024));
    uint32_t palette[256];
    std::memcpy(palette, f.data() + kGifWidth * kGifHeight, 1024);
    std::set<uint32_t> distinct(palette, palette + 256);
    EXPECT_EQ(distinct.size(), 256u);
    int wrong = 0;
    for (int y = 0; y < kGifHeight; ++y)
      for (int x = 0; x < kGifWidth; ++x) {
        uint8_t source =
            s.pixels[(2 * y + 1) * kScreenHeight / (2 * kGifHeight) * kScreenWidth + x / 2];
        wrong += palette[f[y * kGifWidth + x]] != (0xFF000000u | s.dac[source]);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Known colours at BT.709 studio range; each chroma sample the mean of the
// two columns it covers, one row of samples for every two rows of luma.
TEST(VideoFrames, TheMp4FrameIsStudioRangeBt709AtFiveBySix) {
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight, 0);
  uint32_t dac[256] = {};
  dac[1] = 0xFFFFFF;
  dac[2] = 0xFF0000;
  dac[3] = 0x0000FF;
  screen[0] = 1;                 // white at (0, 0)
  screen[1] = 2;                 // red at (1, 0): shares a chroma sample with white
  screen[kScreenWidth + 2] = 3;  // blue at (2, 1)
  std::vector<uint8_t> f;
  BuildYuv(screen.data(), dac, f);
  constexpr int kW = kMp4Width, kH = kMp4Height, kCw = kW / 2;
  ASSERT_EQ(f.size(), size_t(kW * kH * 3 / 2));
  const uint8_t* y = f.data();
  const uint8_t* cb = y + kW * kH;
  const uint8_t* cr = cb + kCw * kH / 2;
  const struct {
    int x, row, luma;
  } lumas[] = {{0, 0, 235}, {4, 5, 235}, {5, 0, 63},   {9, 5, 63},  {10, 0, 16},
               {10, 6, 32}, {12, 8, 32}, {14, 11, 32}, {15, 6, 16}, {0, 6, 16}};
  for (const auto& l : lumas) EXPECT_EQ(y[l.row * kW + l.x], l.luma) << l.x << "," << l.row;
  const struct {
    int c, row, cb, cr;
  } chromas[] = {
      {0, 0, 128, 128},  // luma columns 0 and 1: white
      {2, 2, 115, 184},  // 4 and 5: white and red, (128 + 102) / 2, (128 + 240) / 2
      {3, 0, 102, 240},  // red
      {4, 1, 102, 240}, {5, 0, 128, 128},  // black
      {5, 3, 240, 118},                    // blue, on the screen's second row
      {7, 5, 184, 123},                    // 14 and 15: blue and black
      {6, 2, 128, 128},                    // the screen's first row: black
  };
  for (const auto& c : chromas) {
    EXPECT_EQ(cb[c.row * kCw + c.c], c.cb) << c.c << "," << c.row;
    EXPECT_EQ(cr[c.row * kCw + c.c], c.cr) << c.c << "," << c.row;
  }
}

}  // namespace
