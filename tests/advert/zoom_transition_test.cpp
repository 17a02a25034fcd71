/*
 * Compares what the zoom transition draws with a copy of the screen taken before it starts. The
 * fixture fills the frame buffer with a scene and keeps that copy; the step tests then take a
 * snapshot, pass it to ZoomStep with a step number and work out which snapshot pixel each screen
 * pixel should show. The two tests that run the whole ZoomTransition watch it through
 * host.on_frame, because later steps overwrite what earlier ones put on the screen.
 */
#include "advert/zoom_transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "advert/artwork.h"
#include "advert/scroller.h"
#include "advert_fixture.h"
#include "host/headless/headless.h"
#include "platform/keyboard.h"

namespace {

class ZoomTest : public AdvertTest {
 protected:
  // The scene's values run from 1 to 239, so the black 0, the bar's 255 and the scroller's 254
  // cannot come from it. The product wraps as unsigned 32-bit arithmetic and its top byte picks
  // the value.
  ZoomTest() {
    // A scene in which neighbouring pixels differ, rows and columns alike.
    for (int o = 0; o < 64000; ++o)
      Screen()[o] = static_cast<uint8_t>(1 + (o * 2654435761u >> 24) % 239);
    before.assign(Screen(), Screen() + 64000);
  }
  uint8_t Before(int column, int row) const { return before[row * kScreenWidth + column]; }
  std::vector<uint8_t> Rows(int first, int last) {
    return std::vector<uint8_t>(Screen() + first * kScreenWidth,
                                Screen() + (last + 1) * kScreenWidth);
  }
  std::vector<uint8_t> RowsBefore(int first, int last) const {
    return std::vector<uint8_t>(before.begin() + first * kScreenWidth,
                                before.begin() + (last + 1) * kScreenWidth);
  }
  // Both ends are included. Steps run one after another on the same screen, so pixels a step does
  // not write keep what an earlier step left.
  void Steps(const std::vector<uint8_t>& snapshot, int from, int to) {
    for (int r = from; r <= to; ++r) ZoomStep(a, snapshot, r);
  }

  std::vector<uint8_t> before;
};

TEST_F(ZoomTest, SnapshotIsTheScreenColumnByColumn) {
  std::vector<uint8_t> snapshot = TakeSnapshot(a);
  ASSERT_EQ(snapshot.size(), 64000u);
  // A column's 200 pixels lie together, so column 1 row 0 is at index 200. The wrap and overrun
  // cases below depend on this layout.
  for (int x = 0; x < kScreenWidth; ++x)
    for (int y = 0; y < kScreenHeight; ++y)
      ASSERT_EQ(snapshot[x * 200 + y], Before(x, y)) << "column " << x << " row " << y;
}

TEST_F(ZoomTest, FirstStepShiftsTheSkyBandsOnePixelLeft) {
  // The byte in front of the frame buffer. Shifting the top band left by one would put its first
  // pixel here.
  uint8_t& just_before = MemoryAt(m, kFrameBuffer)[-1];
  just_before = 99;
  std::vector<uint8_t> snapshot = TakeSnapshot(a);
  ZoomStep(a, snapshot, 1);

  for (int band : {0, 150 * kScreenWidth}) {
    // The shift runs through the band as one line of 16000 bytes, so column 319 takes column 0 of
    // the next row. The band's last byte has no successor within the band and is checked on its
    // own.
    for (int o = band; o < band + 16000 - 1; ++o)
      ASSERT_EQ(Screen()[o], before[o + 1]) << "offset " << o;
    EXPECT_EQ(Screen()[band + 15999], before[band + 15999])
        << "last pixel of the band keeps its value";
  }
  EXPECT_EQ(just_before, 99) << "the write before the frame buffer is skipped";
  EXPECT_EQ(Rows(50, 99), RowsBefore(51, 100));
  EXPECT_EQ(Rows(100, 149), RowsBefore(99, 148));
}

TEST_F(ZoomTest, ShrinkStepsWrapTheirIndicesAt65536) {
  // The index multiplied by r is (x + 1) * 200 + y, kept to 16 bits. For r 2, x 199, y 0 that is 2
  // * 40000 = 80000, less 65536 = 14464, which is column 72, row 64. A result from 64000 to 65535
  // needs no wrap but lies past the snapshot's end.
  struct Case {
    int r, x, y;         // screen pixel written in step r
    int from_x, from_y;  // snapshot pixel it shows; -1: no pixel
  } const cases[] = {
      {2, 199, 0, 72, 64},      // 2 * 40000 = 80000 -> 14464
      {2, 159, 0, -1, -1},      // 2 * 32000 = 64000
      {5, 99, 160, 176, 64},    // 5 * 20160 = 100800 -> 35264
      {9, 318, 49, 251, 153},   // 9 * 63849 = 574641 -> 50353
      {9, 318, 199, 258, 103},  // 9 * 63999 = 575991 -> 51703
  };
  std::vector<uint8_t> snapshot = TakeSnapshot(a);
  for (const Case& c : cases) {
    ZoomStep(a, snapshot, c.r);
    uint8_t want = c.from_x < 0 ? kSnapshotOutside : Before(c.from_x, c.from_y);
    EXPECT_EQ(Pixel(c.x, c.y), want) << "step " << c.r << " at " << c.x << "," << c.y;
  }
}

TEST_F(ZoomTest, PictureBandHalvesChangePlaces) {
  std::vector<uint8_t> snapshot = TakeSnapshot(a);
  Steps(snapshot, 1, 50);
  // In step r the upper half shows snapshot rows 50 + r to 99 + r and the lower half rows 100 - r
  // to 149 - r. Step 50 therefore swaps the halves, and step 100 brings in the snapshot's bottom
  // and top 50 rows.
  EXPECT_EQ(Rows(50, 99), RowsBefore(100, 149));
  EXPECT_EQ(Rows(100, 149), RowsBefore(50, 99));
  Steps(snapshot, 51, 100);
  EXPECT_EQ(Rows(50, 99), RowsBefore(150, 199));
  EXPECT_EQ(Rows(100, 149), RowsBefore(0, 49));

  // One row further, each band runs into the next or previous column.
  ZoomStep(a, snapshot, 101);
  // Row 99 now asks for row 200 of column x, which in the snapshot is row 0 of column x + 1. Row
  // 100 asks for row -1, which is row 199 of column x - 1. Columns 319 and 0 have no such
  // neighbour and get kSnapshotOutside.
  for (int x = 0; x < 319; ++x) ASSERT_EQ(Pixel(x, 99), Before(x + 1, 0)) << "column " << x;
  for (int x = 1; x < 320; ++x) ASSERT_EQ(Pixel(x, 100), Before(x - 1, 199)) << "column " << x;
  EXPECT_EQ(Pixel(319, 99), kSnapshotOutside);
  EXPECT_EQ(Pixel(0, 100), kSnapshotOutside);
}

TEST_F(ZoomTest, MagnifiedCornerInBothSkyBandsOnePixelApart) {
  std::vector<uint8_t> snapshot = TakeSnapshot(a);
  Steps(snapshot, 1, 9);
  for (int r = 10; r <= 14; ++r) {
    ZoomStep(a, snapshot, r);
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        uint8_t bottom = Pixel(x, 150 + y);
        // r times across, r div 2 times down, from column 2 and row 1.
        ASSERT_EQ(bottom, Before(x / r + 2, y / (r / 2) + 1))
            << "step " << r << " x " << x << " y " << y;
        // The top band is the bottom one moved on by one byte. At x 319 that byte is column 0 of
        // the next row, and for y 49 it is offset 16000, the first pixel of row 50.
        ASSERT_EQ(Screen()[y * kScreenWidth + x + 1], bottom)
            << "step " << r << " x " << x << " y " << y;
      }
    }
  }
}

TEST_F(ZoomTest, SkyBandsFreezeAfterStepFourteen) {
  std::vector<uint8_t> snapshot = TakeSnapshot(a);
  Steps(snapshot, 1, 14);
  std::vector<uint8_t> top = Rows(0, 49), bottom = Rows(150, 199);
  Steps(snapshot, 15, 101);
  EXPECT_EQ(Rows(0, 49), top);
  EXPECT_EQ(Rows(150, 199), bottom);
}

// Step 100 shows the snapshot's rows 0..49 unchanged in rows 100..149, so
// the corner as the set-up left it can be read there.
TEST_F(ZoomTest, SetUpBlacksOutTheCornerAndDrawsTheLogoTwoColumnsOn) {
  std::vector<uint8_t> step100;
  int shown = 0;
  // The frame is copied inside the callback, as step 101 and the scroller frames draw over it
  // afterwards.
  host.on_frame = [&](Machine& mm) {
    if (++shown == 100)
      step100.assign(MemoryAt(mm, kFrameBuffer), MemoryAt(mm, kFrameBuffer) + 64000);
  };
  ZoomTransition(a);
  ASSERT_EQ(step100.size(), 64000u);
  for (int y = 0; y <= 8; ++y)
    for (int x = 0; x <= 26; ++x) {
      int want = 0;
      // The block covers columns 0 to 25 and rows 0 to 7. This test comes first so that the ring
      // around it is compared with the untouched scene; what no later branch claims inside the
      // block must be black.
      if (y == 8 || x == 26)
        want = Before(x, y);  // just outside the block
      else if (x == 3 && y >= 1)
        want = 255;  // the bar
      else if (x >= 4 && x <= 24 && y >= 2)
        want = kCornerLogo[(y - 2) * 21 + x - 4];
      ASSERT_EQ(step100[(100 + y) * kScreenWidth + x], want)
          << "snapshot column " << x << " row " << y;
    }
}

const std::string kCredit = "Coded by Ostrevanquilder.   ";

TEST_F(ZoomTest, TransitionShowsEveryStepThenTheCreditLineUntilFrame920) {
  a.ScrollText1 = "Coming back on November 2nd : Onyk 555.867.5309.  ";
  a.ScrollText2 = "..... Press [ESC] for something keen......  ";
  ScrollerInit(a);
  // An arbitrary start value, to show that the transition sets the counter itself.
  a.FrameCounter = 4321;
  std::vector<std::pair<uint16_t, int16_t>> shown;  // counter and scroll position per frame
  host.on_frame = [&](Machine&) { shown.emplace_back(a.FrameCounter, a.ScrollPosition); };
  ScriptKeysAtFrame(host, "a", 50);
  // The length is passed because the text starts with a zero byte. The two bytes make one key, so
  // with the "a" the buffer holds 2 keys at the end.
  ScriptKeysAtFrame(host, std::string("\0H", 2), 500);

  ZoomTransition(a);

  EXPECT_EQ(a.ScrollText1, kCredit);
  EXPECT_EQ(a.CombinedLength, 72);
  EXPECT_EQ(a.FrameCounter, 920);
  ASSERT_EQ(shown.size(), 101u + 919u);
  std::vector<uint16_t> emitted_at, letters_due;
  for (size_t f = 0; f < shown.size(); ++f) {
    // The counter stands at 1 through the 101 zoom steps, then counts the scroller frames: frame
    // 101 shows 1 and frame 1019 shows 919.
    uint16_t counter = f < 101 ? 1 : static_cast<uint16_t>(f - 100);
    ASSERT_EQ(shown[f].first, counter) << "frame " << f;
    if (f > 0 && shown[f].second != shown[f - 1].second) emitted_at.push_back(counter);
  }
  // There are 28 multiples of 32 up to 896, one for each character of the credit line. The next
  // would fall on 928, after the end at 920.
  for (uint16_t c = 32; c <= 896; c += 32) letters_due.push_back(c);
  EXPECT_EQ(emitted_at, letters_due);
  EXPECT_EQ(a.ScrollPosition, 29) << "all of the credit line and nothing of scroll text 2";
  EXPECT_TRUE(std::all_of(a.ParticleColumn.begin(), a.ParticleColumn.end(),
                          [](int16_t x) { return x <= 0; }));
  EXPECT_EQ(std::count(Screen(), Screen() + 64000, 254), 0) << "no dot left in motion";
  EXPECT_EQ(KeysInBuffer(m), 2) << "keys pressed meanwhile stay unread";

  // The bottom band keeps step 14's corner, 14 times across and 7 down: the
  // blacked-out column 2, the new logo's bar in column 3, picture row 8.
  for (int x = 0; x < 28; ++x) {
    // Step 14 shows row y / 7 + 1, so y 0 to 48 covers rows 1 to 7, the full height of the bar,
    // and y 49 reaches row 8, just below the block.
    for (int y = 0; y < 49; ++y) ASSERT_EQ(Pixel(x, 150 + y), x < 14 ? 0 : 255) << x << "," << y;
    EXPECT_EQ(Pixel(x, 199), Before(x / 14 + 2, 8)) << "column " << x;
  }
}

}  // namespace
