// The window's pixel work without a display: the changes found at each
// retrace, painted alone (the changed pixels, or the changed tiles whole),
// leave the same picture as a full repaint; the
// rectangles cover exactly the changed tiles; the first window size.
#include "host/frames/frame_pixels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/frames/frame_changes.h"
#include "host/window/window_fills.h"

namespace {

constexpr int kFramePixels = kScreenWidth * kScreenHeight;

std::array<uint32_t, 256> SomeDac() {
  std::array<uint32_t, 256> dac;
  for (int i = 0; i < 256; ++i) dac[i] = uint32_t(i) * 0x010307u;
  return dac;
}

// Frames as advert draws them: a few scattered pixels and a block change.
std::vector<uint8_t> NextFrame(std::vector<uint8_t> f, std::mt19937& random, int step) {
  for (int i = 0; i < 1200; ++i) f[random() % kFramePixels] = uint8_t(random());
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x) f[(step * 7 % 190 + y) * kScreenWidth + step * 11 % 300 + x] = 9;
  return f;
}

class IncrementalPicture : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(IncrementalPicture, EqualsAFullRepaintAfterEveryFrame) {
  auto [w, h] = GetParam();
  std::array<uint32_t, 256> dac = SomeDac();
  std::mt19937 random(7);
  std::vector<uint8_t> frame(kFramePixels, 0), kept(kFramePixels, 0), shown(kFramePixels, 0);
  std::vector<uint32_t> window(size_t(w) * h, 0), whole(size_t(w) * h, 0);
  std::vector<uint32_t> picture(kFramePixels), converted(kFramePixels);
  FrameToArgb(kept.data(), dac, picture.data());
  ScaleFrame(kept.data(), nullptr, dac, window.data(), w * 4, w, h, nullptr);
  std::vector<uint32_t> tiles = window;
  FrameChanges changes;
  std::vector<WindowRect> rects;
  for (int step = 0; step < 20; ++step) {
    frame = NextFrame(frame, random, step);
    TakeChanges(frame.data(), kept.data(), changes);
    if (step % 3 == 0) continue;  // some retraces pass before the window paints
    ASSERT_EQ(kept, frame) << "step " << step;
    ChangedRects(changes, rects);
    ClearChanges(changes);
    ScaleRects(kept.data(), shown.data(), dac, rects, window.data(), w * 4, w, h);
    ScaleRects(kept.data(), nullptr, dac, rects, tiles.data(), w * 4, w, h);
    ConvertRects(kept.data(), dac, rects, picture.data());
    ScaleFrame(kept.data(), nullptr, dac, whole.data(), w * 4, w, h, nullptr);
    FrameToArgb(kept.data(), dac, converted.data());
    ASSERT_EQ(window, whole) << "step " << step;
    ASSERT_EQ(tiles, whole) << "step " << step;
    ASSERT_EQ(picture, converted) << "step " << step;
    ASSERT_EQ(shown, kept) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IncrementalPicture,
                         testing::Values(std::pair{960, 720}, std::pair{640, 400},
                                         std::pair{1000, 750}, std::pair{320, 200},
                                         std::pair{250, 170}));

// The fills of each frame's changes, painted alone, leave what a full
// repaint does; every rectangle lies in the picture, in the colour it is
// listed under.
void Fill(const ColourFills& fills, const std::array<uint32_t, 256>& dac,
          std::vector<uint32_t>& window, int w, const WindowRect& box) {
  size_t listed = 0;
  for (int c = 0; c < 256; ++c)
    for (const WindowRect& r : fills.by_colour[c]) {
      ++listed;
      ASSERT_TRUE(r.w > 0 && r.h > 0 && r.x >= box.x && r.y >= box.y &&
                  r.x + r.w <= box.x + box.w && r.y + r.h <= box.y + box.h);
      for (int y = r.y; y < r.y + r.h; ++y)
        std::fill_n(&window[size_t(y) * w + r.x], r.w, 0xFF000000u | dac[c]);
    }
  EXPECT_EQ(listed, fills.count);
}

TEST_P(IncrementalPicture, FillsEqualAFullRepaintAfterEveryFrame) {
  auto [w, h] = GetParam();
  WindowRect box = Letterbox(w, h);
  std::array<uint32_t, 256> dac = SomeDac();
  std::mt19937 random(11);
  std::vector<uint8_t> frame(kFramePixels, 0), kept(kFramePixels, 0), shown(kFramePixels, 0);
  std::vector<uint32_t> window(size_t(w) * h, 0), whole(size_t(w) * h, 0);
  uint32_t* corner = &whole[size_t(box.y) * w + box.x];
  ColourFills fills;
  std::vector<WindowRect> rects{{0, 0, kScreenWidth, kScreenHeight}};
  FindFills(kept.data(), nullptr, rects, box, fills);  // the first frame, whole
  Fill(fills, dac, window, w, box);
  FrameChanges changes;
  for (int step = 0; step < 20; ++step) {
    frame = NextFrame(frame, random, step);
    TakeChanges(frame.data(), kept.data(), changes);
    if (step % 3 == 0) continue;
    ChangedRects(changes, rects);
    ClearChanges(changes);
    ClearFills(fills);
    FindFills(kept.data(), shown.data(), rects, box, fills);
    Fill(fills, dac, window, w, box);
    ScaleFrame(kept.data(), nullptr, dac, corner, w * 4, box.w, box.h, nullptr);
    ASSERT_EQ(window, whole) << "step " << step;
    ASSERT_EQ(shown, kept) << "step " << step;
  }
}

// A block of one colour is one rectangle, runs of one row side by side in
// two colours two, and a pixel that did not change none.
TEST(FindFills, OneRectanglePerBlockOfOneColour) {
  std::vector<uint8_t> frame(kFramePixels, 0), shown(kFramePixels, 0);
  for (int y = 10; y < 19; ++y) std::fill_n(&frame[y * kScreenWidth + 20], 13, 9);
  std::fill_n(&frame[100 * kScreenWidth + 40], 5, 3);
  std::fill_n(&frame[100 * kScreenWidth + 45], 5, 4);
  std::vector<WindowRect> changed{{0, 0, kScreenWidth, kScreenHeight}};
  ColourFills fills;
  FindFills(frame.data(), shown.data(), changed, {0, 0, 960, 720}, fills);
  EXPECT_EQ(fills.count, 3u);
  ASSERT_EQ(fills.by_colour[9].size(), 1u);
  const WindowRect& r = fills.by_colour[9][0];
  EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}), (std::array<int, 4>{60, 36, 39, 33}));
  EXPECT_EQ(fills.by_colour[3].size(), 1u);
  EXPECT_EQ(fills.by_colour[4].size(), 1u);
  EXPECT_EQ(fills.used, (std::vector<uint8_t>{9, 3, 4}));
}

TEST(ChangedRects, CoverExactlyTheChangedTilesJoiningEqualRunsDownward) {
  FrameChanges c;
  auto mark = [&](int tx, int ty) { MarkTile(c, tx, ty); };
  for (int ty = 2; ty < 5; ++ty)
    for (int tx = 3; tx < 6; ++tx) mark(tx, ty);  // a 3 x 3 block: one rectangle
  mark(10, 2);                                    // beside it, alone
  mark(3, 5);                                     // under the block, narrower: its own
  mark(kTilesAcross - 1, kTilesDown - 1);         // the last tile
  for (int tx = 60; tx < 70; ++tx) mark(tx, 7);   // across the first word of marks
  std::vector<WindowRect> rects;
  ChangedRects(c, rects);
  std::vector<std::array<int, 4>> got;
  for (const WindowRect& r : rects) got.push_back({r.x, r.y, r.w, r.h});
  const int w = kTileWidth, h = kTileHeight;
  std::vector<std::array<int, 4>> want = {{3 * w, 2 * h, 3 * w, 3 * h},
                                          {10 * w, 2 * h, w, h},
                                          {3 * w, 5 * h, w, h},
                                          {60 * w, 7 * h, 10 * w, h},
                                          {kScreenWidth - w, kScreenHeight - h, w, h}};
  EXPECT_EQ(got, want);
  MarkAll(c);
  ChangedRects(c, rects);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ((std::array<int, 4>{rects[0].x, rects[0].y, rects[0].w, rects[0].h}),
            (std::array<int, 4>{0, 0, kScreenWidth, kScreenHeight}));
}

// The most runs a tile row can hold, every other tile, in every row: each
// column its own rectangle the height of the frame.
TEST(ChangedRects, EveryOtherTileInEveryRowIsOneTallRectanglePerColumn) {
  FrameChanges c;
  for (int ty = 0; ty < kTilesDown; ++ty)
    for (int tx = 0; tx < kTilesAcross; tx += 2) MarkTile(c, tx, ty);
  std::vector<WindowRect> rects;
  ChangedRects(c, rects);
  ASSERT_EQ(rects.size(), size_t(kTilesAcross / 2));
  for (size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i].x, int(i) * 2 * kTileWidth) << i;
    EXPECT_EQ(rects[i].w, kTileWidth) << i;
    EXPECT_EQ(rects[i].y, 0) << i;
    EXPECT_EQ(rects[i].h, kScreenHeight) << i;
  }
}

// Pixels at either end of a compared word, and at the frame's corners.
TEST(TakeChanges, MarksOnlyTilesThatDiffer) {
  const std::pair<int, int> kPixels[] = {
      {0, 0}, {17, 5}, {kTileWidth + 2, 5}, {23, 1}, {kScreenWidth - 1, kScreenHeight - 1}};
  for (auto [x, y] : kPixels) {
    std::vector<uint8_t> kept(kFramePixels, 0), frame(kFramePixels, 0);
    frame[y * kScreenWidth + x] = 1;
    const int tile = y / kTileHeight * kTilesAcross + x / kTileWidth;
    FrameChanges c;
    TakeChanges(frame.data(), kept.data(), c);
    EXPECT_TRUE(c.any) << x << "," << y;
    for (int t = 0; t < kTilesAcross * kTilesDown; ++t)
      EXPECT_EQ(TileChanged(c, t % kTilesAcross, t / kTilesAcross), t == tile)
          << x << "," << y << ": tile " << t;
    EXPECT_EQ(kept, frame) << x << "," << y;
    ClearChanges(c);
    TakeChanges(frame.data(), kept.data(), c);
    EXPECT_FALSE(c.any) << x << "," << y;
  }
}

struct FirstSize {
  int screen_w, screen_h, w, h;
};

TEST(FirstWindowSize, LargestWholeMultipleWithinNinetyPercentUpTo960x720) {
  for (FirstSize s : {FirstSize{1280, 1024, 960, 720}, FirstSize{1920, 1080, 960, 720},
                      FirstSize{1067, 800, 960, 720}, FirstSize{1066, 800, 640, 480},
                      FirstSize{800, 600, 640, 480}, FirstSize{1024, 768, 640, 480},
                      FirstSize{640, 480, 320, 240}, FirstSize{300, 200, 320, 240}}) {
    WindowRect r = FirstWindowSize(s.screen_w, s.screen_h);
    EXPECT_EQ(r.w, s.w) << s.screen_w << "x" << s.screen_h;
    EXPECT_EQ(r.h, s.h) << s.screen_w << "x" << s.screen_h;
  }
}

struct Box {
  int window_w, window_h;
  WindowRect picture;
};

// Whole multiples of 320 x 240 where one fits, the 4:3 part of a smaller
// window; centred, an odd pixel of bar going right or down.
TEST(Letterbox, LargestWholeMultipleCentred) {
  for (Box b : {Box{960, 720, {0, 0, 960, 720}}, Box{1920, 1080, {320, 60, 1280, 960}},
                Box{1280, 1024, {0, 32, 1280, 960}}, Box{1279, 1024, {159, 152, 960, 720}},
                Box{1000, 500, {180, 10, 640, 480}}, Box{600, 800, {140, 280, 320, 240}},
                Box{3840, 2160, {480, 0, 2880, 2160}}, Box{641, 481, {0, 0, 640, 480}},
                Box{320, 240, {0, 0, 320, 240}}, Box{200, 300, {0, 75, 200, 150}},
                Box{400, 100, {133, 0, 133, 100}}}) {
    WindowRect r = Letterbox(b.window_w, b.window_h);
    EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}),
              (std::array<int, 4>{b.picture.x, b.picture.y, b.picture.w, b.picture.h}))
        << b.window_w << "x" << b.window_h;
  }
}

}  // namespace
