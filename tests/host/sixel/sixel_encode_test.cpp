// Sixel images of the frame, decoded by libsixel: each pixel of the
// rectangle shows its frame pixel's DAC colour at the scale, within the
// percent's rounding; the stream a view sends brings a terminal to the frame,
// drawing little besides what changed.
#include "host/sixel/sixel_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/sixel/sixel_decode.h"
#include "host/sixel/sixel_frame.h"
#include "platform/vga.h"

namespace {

constexpr int kFramePixels = kScreenWidth * kScreenHeight;
constexpr int kColourBound = 2;  // 8-bit steps between the decoded and the window's colour

// Registers of many colours, none black, the screen's fill.
SixelDac SomeDac(uint32_t seed) {
  std::mt19937 random(seed);
  SixelDac dac;
  for (int i = 0; i < 256; ++i)
    dac[i] = {uint8_t(i % 64), uint8_t(1 + random() % 63), uint8_t(random() % 64)};
  return dac;
}

std::vector<uint8_t> NoiseFrame(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> f(kFramePixels);
  for (uint8_t& p : f) p = uint8_t(random());
  return f;
}

// Long runs across and down, for the repeats.
std::vector<uint8_t> StripeFrame(uint32_t) {
  std::vector<uint8_t> f(kFramePixels);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      f[y * kScreenWidth + x] = uint8_t(y < 100 ? 1 + y / 7 : 40 + x / 33);
  return f;
}

std::vector<uint8_t> FlatFrame(uint32_t) { return std::vector<uint8_t>(kFramePixels, 200); }

// Where a colour is more than the bound from the DAC's: "" when none is.
std::string Mismatch(const RgbPicture& shown, int x, int y, uint32_t rgb) {
  const uint8_t* p = shown.At(x, y);
  for (int c = 0; c < 3; ++c) {
    int want = int(rgb >> (16 - 8 * c)) & 0xFF;
    if (std::abs(p[c] - want) > kColourBound)
      return "pixel " + std::to_string(x) + "," + std::to_string(y) + " component " +
             std::to_string(c) + " is " + std::to_string(p[c]) + ", not " + std::to_string(want);
  }
  return "";
}

uint32_t Rgb(const SixelDac& dac, uint8_t index) {
  return DacRgb(dac[index][0], dac[index][1], dac[index][2]);
}

struct ImageCase {
  const char* name;
  std::vector<uint8_t> (*frame)(uint32_t);
  SixelScale scale;
  SixelRect rect;  // w 0: the whole picture
};

class SixelImageDecoded : public testing::TestWithParam<ImageCase> {};

TEST_P(SixelImageDecoded, ShowsTheFrameScaledWithinTheBound) {
  const ImageCase& c = GetParam();
  SixelDac dac = SomeDac(3);
  std::vector<uint8_t> frame = c.frame(5);
  SixelRect r = c.rect;
  if (r.w == 0) r = {0, 0, kScreenWidth * c.scale.x, kScreenHeight * c.scale.y};
  std::string out;
  SixelImage(frame.data(), dac, c.scale, r, out);
  RgbPicture shown;
  ASSERT_TRUE(DecodeSixel(out, shown));
  ASSERT_EQ(shown.width, r.w);
  ASSERT_EQ(shown.height, r.h);
  std::vector<bool> set = SixelSetPixels(out, r.w, r.h);
  ASSERT_EQ(std::count(set.begin(), set.end(), false), 0) << "pixels left unset";
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      uint8_t index = frame[((r.y + y) / c.scale.y) * kScreenWidth + (r.x + x) / c.scale.x];
      std::string wrong = Mismatch(shown, x, y, Rgb(dac, index));
      ASSERT_EQ(wrong, "") << "index " << int(index);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SixelImageDecoded,
    testing::Values(ImageCase{"NoiseWhole1x1", NoiseFrame, {1, 1}, {}},
                    ImageCase{"NoiseWhole2x2", NoiseFrame, {2, 2}, {}},
                    ImageCase{"NoiseWhole5x6", NoiseFrame, {5, 6}, {}},
                    ImageCase{"StripesWhole3x3", StripeFrame, {3, 3}, {}},
                    ImageCase{"FlatWhole4x4", FlatFrame, {4, 4}, {}},
                    // Edges inside frame pixels and bands.
                    ImageCase{"NoiseOffEdges3x2", NoiseFrame, {3, 2}, {7, 5, 101, 37}},
                    ImageCase{"StripesOffEdges2x3", StripeFrame, {2, 3}, {13, 290, 301, 11}},
                    ImageCase{"OnePixel", NoiseFrame, {3, 3}, {959, 599, 1, 1}},
                    ImageCase{"OneBandRow", StripeFrame, {2, 2}, {0, 398, 640, 2}}),
    [](const testing::TestParamInfo<ImageCase>& i) { return std::string(i.param.name); });

// Every 6-bit level, through the percent and the decoder's 8 bits.
TEST(SixelColours, EveryLevelWithinTheBound) {
  SixelDac dac{};
  for (int i = 0; i < 64; ++i) dac[i + 1] = {uint8_t(i), uint8_t(63 - i), uint8_t(i | 1)};
  std::vector<uint8_t> frame(kFramePixels);
  for (int x = 0; x < kScreenWidth; ++x)
    for (int y = 0; y < kScreenHeight; ++y) frame[y * kScreenWidth + x] = uint8_t(1 + x % 64);
  std::string out;
  SixelImage(frame.data(), dac, {1, 1}, {0, 0, 64, 1}, out);
  RgbPicture shown;
  ASSERT_TRUE(DecodeSixel(out, shown));
  for (int x = 0; x < 64; ++x) EXPECT_EQ(Mismatch(shown, x, 0, Rgb(dac, uint8_t(x + 1))), "");
}

// --- the view: changes sent as images on cells -----------------------------

struct Terminal {
  SixelPlacement at;
  RgbPicture screen;
  explicit Terminal(const SixelPlacement& p) : at(p) {
    screen.width = (p.column - 1) * p.cell_w + SixelWidth(p.scale) + p.cell_w;
    screen.height = (p.row - 1) * p.cell_h + SixelHeight(p.scale) + p.cell_h;
    Fill(0);
  }
  void Fill(uint8_t v) { screen.rgb.assign(size_t(screen.width) * screen.height * 3, v); }
  int Apply(const std::string& stream) {
    return ApplySixelStream(stream, at.cell_w, at.cell_h, screen);
  }
  // "" when the picture shows `frame`, outside it the fill stays; with
  // `must`, only those frame pixels must show, the others the frame or the
  // fill.
  std::string Shows(const std::vector<uint8_t>& frame, const SixelDac& dac,
                    const std::vector<bool>* must_show = nullptr) const {
    int x0 = (at.column - 1) * at.cell_w, y0 = (at.row - 1) * at.cell_h;
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x) {
        int px = x - x0, py = y - y0;
        bool inside = px >= 0 && py >= 0 && px < SixelWidth(at.scale) && py < SixelHeight(at.scale);
        std::string wrong = Mismatch(screen, x, y, 0x000000);
        if (inside) {
          uint8_t index = frame[(py / at.scale.y) * kScreenWidth + px / at.scale.x];
          std::string drawn = Mismatch(screen, x, y, Rgb(dac, index));
          bool must =
              !must_show || (*must_show)[size_t(py / at.scale.y) * kScreenWidth + px / at.scale.x];
          if (must || !wrong.empty()) wrong = drawn;
        }
        if (!wrong.empty()) return wrong;
      }
    return "";
  }
};

struct ViewCase {
  const char* name;
  SixelPlacement at;
};

class SixelViewStream : public testing::TestWithParam<ViewCase> {};

TEST_P(SixelViewStream, FirstFrameWholeThenWhatChanged) {
  SixelPlacement at = GetParam().at;
  Terminal terminal(at);
  SixelView view;
  SixelViewStart(view, at);
  SixelDac dac = SomeDac(1);
  std::vector<uint8_t> frame = NoiseFrame(6);
  std::string out;
  SixelViewTake(view, frame.data());
  SixelViewDraw(view, frame.data(), dac, out);
  size_t whole = out.size();
  ASSERT_GT(terminal.Apply(out), 0);
  ASSERT_EQ(terminal.Shows(frame, dac), "");

  // A few scattered pixels and a block.
  std::mt19937 random(9);
  for (int i = 0; i < 12; ++i) frame[random() % kFramePixels] = uint8_t(random());
  for (int y = 150; y < 161; ++y)
    for (int x = 200; x < 233; ++x) frame[y * kScreenWidth + x] = 77;
  std::vector<bool> changed(kFramePixels);
  for (int i = 0; i < kFramePixels; ++i) changed[i] = frame[i] != view.kept[i];
  out.clear();
  SixelViewTake(view, frame.data());
  SixelViewDraw(view, frame.data(), dac, out);
  terminal.Fill(0);
  ASSERT_GT(terminal.Apply(out), 0);
  // Every changed pixel drawn right, what else is drawn right, and little
  // drawn besides.
  EXPECT_EQ(terminal.Shows(frame, dac, &changed), "");
  EXPECT_LT(out.size(), whole / 50);

  // One register changed: every pixel of that colour drawn again, with it.
  dac[77] = {63, 1, 1};
  out.clear();
  SixelViewTake(view, frame.data());
  SixelViewDraw(view, frame.data(), dac, out);
  terminal.Fill(0);
  ASSERT_GT(terminal.Apply(out), 0);
  std::vector<bool> red(kFramePixels);
  for (int i = 0; i < kFramePixels; ++i) red[i] = frame[i] == 77;
  EXPECT_EQ(terminal.Shows(frame, dac, &red), "");

  // Nothing changed: nothing sent.
  out.clear();
  SixelViewTake(view, frame.data());
  SixelViewDraw(view, frame.data(), dac, out);
  EXPECT_EQ(out, "");
}

TEST_P(SixelViewStream, ChangesOfFramesNotSentGoInTheNextOne) {
  SixelPlacement at = GetParam().at;
  Terminal terminal(at);
  SixelView view;
  SixelViewStart(view, at);
  SixelDac dac = SomeDac(2);
  std::vector<uint8_t> frame = NoiseFrame(4);
  std::string out;
  SixelViewTake(view, frame.data());
  SixelViewDraw(view, frame.data(), dac, out);
  std::mt19937 random(11);
  for (int step = 0; step < 5; ++step) {  // frames taken, none sent
    for (int i = 0; i < 40; ++i) frame[random() % kFramePixels] = uint8_t(random());
    SixelViewTake(view, frame.data());
  }
  SixelViewDraw(view, frame.data(), dac, out);
  ASSERT_GT(terminal.Apply(out), 1);
  EXPECT_EQ(terminal.Shows(frame, dac), "");
}

INSTANTIATE_TEST_SUITE_P(Placements, SixelViewStream,
                         testing::Values(ViewCase{"Square2x2", {{2, 2}, 10, 20, 1, 1}},
                                         ViewCase{"Aspect5x6OddCells", {{5, 6}, 7, 13, 3, 4}},
                                         ViewCase{"Near3x4", {{3, 4}, 9, 17, 2, 2}}),
                         [](const testing::TestParamInfo<ViewCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
