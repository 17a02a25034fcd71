// The whole intro on the headless virtual clock, as the sixel terminal host
// sends it: every displayed frame's images, decoded by libsixel and drawn on
// a screen, show the frame the display took, at sampled frames of every
// phase (the loop before the key, the zoom, the credit line, the fade),
// each colour within 2 of the DAC's 8-bit colour: on a terminal that lays
// images over what it shows (xterm), and, sent whole cells, on one that keeps
// one image a cell and shows what an image leaves unset as the background
// (mlterm).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "advert/flow.h"
#include "advert/zoom_transition.h"
#include "host/headless/headless.h"
#include "host/sixel/sixel_decode.h"
#include "host/sixel/sixel_frame.h"
#include "platform/vga.h"
#include "support/halt_code.h"

namespace {

constexpr uint64_t kKeyFrame = 300;
constexpr uint64_t kFrames = kKeyFrame + kZoomSteps + (kTransitionEndFrame - 1) + kFadeSteps;

struct Shown {
  std::vector<uint8_t> frame;
  SixelDac dac;
};

// Frame numbers and what the display took there.
struct Sample {
  const char* phase;
  uint64_t frame;
};
constexpr Sample kSamples[] = {
    {"loop", 0},
    {"loop", 1},
    {"loop", 157},
    {"loop", kKeyFrame - 1},
    {"zoom", kKeyFrame},
    {"zoom", kKeyFrame + 40},
    {"zoom", kKeyFrame + kZoomSteps - 1},
    {"credit", kKeyFrame + kZoomSteps + 300},
    {"fade", kFrames - kFadeSteps + 5},
    {"fade", kFrames - 30},
    {"fade", kFrames - 1},
};

struct TerminalCase {
  const char* name;
  bool cells_whole;     // what the host sends
  bool replaces_cells;  // what the terminal does
};

class SixelIntro : public testing::TestWithParam<TerminalCase> {};

TEST_P(SixelIntro, DecodedStreamShowsTheRecordedFramesInEveryPhase) {
  const TerminalCase& c = GetParam();
  const SixelPlacement at{{2, 2}, 10, 20, 2, 3};
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeysAtFrame(host, "\x1B", kKeyFrame);
  SixelView view;
  view.cells_whole = c.cells_whole;
  SixelViewStart(view, at);
  std::map<uint64_t, Shown> recorded;
  std::vector<std::string> streams;  // per frame
  host.on_frame = [&](Machine& shown) {
    const uint8_t* frame = MemoryAt(shown, kFrameBuffer);
    uint64_t n = streams.size();
    for (const Sample& s : kSamples)
      if (s.frame == n)
        recorded[n] = {std::vector<uint8_t>(frame, frame + kScreenWidth * kScreenHeight),
                       shown.vga.dac};
    std::string out;
    SixelViewTake(view, frame);
    SixelViewDraw(view, frame, shown.vga.dac, out);
    streams.push_back(out);
  };
  Advert a{m};
  EXPECT_EQ(HaltCode([&] { AdvertMain(a); }), 0);
  ASSERT_EQ(streams.size(), kFrames);

  std::vector<PlacedSixel> placed;
  std::vector<size_t> first_of_frame;
  for (const std::string& s : streams) {
    first_of_frame.push_back(placed.size());
    ASSERT_TRUE(SplitSixelStream(s, placed));
  }
  first_of_frame.push_back(placed.size());
  std::vector<std::string> images;
  for (const PlacedSixel& p : placed) images.push_back(p.image);
  std::vector<RgbPicture> decoded;
  ASSERT_TRUE(DecodeSixels(images, decoded));

  RgbPicture screen;
  screen.width = (at.column + 1) * at.cell_w + SixelWidth(at.scale);
  screen.height = (at.row + 1) * at.cell_h + SixelHeight(at.scale);
  screen.rgb.assign(size_t(screen.width) * screen.height * 3, 0x12);  // no colour of the DAC's
  int x0 = (at.column - 1) * at.cell_w, y0 = (at.row - 1) * at.cell_h;
  for (uint64_t n = 0; n < kFrames; ++n) {
    for (size_t i = first_of_frame[n]; i < first_of_frame[n + 1]; ++i) {
      if (c.replaces_cells)
        ClearCoveredCells(decoded[i], placed[i].row, placed[i].column, at.cell_w, at.cell_h, 0x12,
                          screen);
      DrawDecoded(decoded[i], SixelSetPixels(images[i], decoded[i].width, decoded[i].height),
                  placed[i].row, placed[i].column, at.cell_w, at.cell_h, screen);
    }
    auto it = recorded.find(n);
    if (it == recorded.end()) continue;
    const Shown& want = it->second;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < SixelHeight(at.scale); ++y)
      for (int x = 0; x < SixelWidth(at.scale); ++x) {
        const auto& c = want.dac[want.frame[(y / at.scale.y) * kScreenWidth + x / at.scale.x]];
        uint32_t rgb = DacRgb(c[0], c[1], c[2]);
        const uint8_t* p = screen.At(x0 + x, y0 + y);
        for (int k = 0; k < 3; ++k) {
          int v = int(rgb >> (16 - 8 * k)) & 0xFF;
          if (std::abs(p[k] - v) > 2) {
            if (!wrong++)
              first = std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(p[k]) +
                      " not " + std::to_string(v);
          }
        }
      }
    const char* phase = "";
    for (const Sample& s : kSamples)
      if (s.frame == n) phase = s.phase;
    EXPECT_EQ(wrong, 0) << phase << " frame " << n << ": first at " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, SixelIntro,
                         testing::Values(TerminalCase{"ImagesOverlaid", false, false},
                                         TerminalCase{"OneImageACell", true, true}),
                         [](const testing::TestParamInfo<TerminalCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
