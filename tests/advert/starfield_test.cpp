#include "advert/starfield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "advert_fixture.h"
#include "platform/clock.h"

namespace {

class StarfieldTest : public AdvertTest {
 protected:
  // Every star but the first parked on row 200, below the screen, slow
  // enough never to be reborn, so only the first star draws anything.
  void ParkAllButFirst() {
    for (int i = 1; i < kStarCount; ++i) {
      a.StarRow[i] = 200;
      a.StarColumn[i] = 0;
      a.StarSpeed[i] = 1;
    }
  }
  void NextTick() { m.clock.virtual_ns += 60000000; }  // past one BIOS tick
};

// The respawn's draws, replayed from the same seed.
struct Respawn {
  int row, speed;
  int colour;  // -1: no draw for the colour
};

Respawn Replay(Machine& m) {
  Randomize(m);
  Respawn r;
  bool upper = Random(m, 5) <= 1;
  r.row = upper ? Random(m, 50) : 151 + Random(m, 50);
  r.speed = 1 << Random(m, 5);
  r.colour = r.row < 200 ? 240 + Random(m, 2) : -1;
  return r;
}

TEST_F(StarfieldTest, RebornStarDrawsInOrderBandRowSpeedColour) {
  std::set<bool> bands;
  for (int tick = 0; tick < 12; ++tick) {
    FillRows(0, 49, 255);
    FillRows(151, 199, 255);
    ParkAllButFirst();
    a.StarRow[0] = 10;
    a.StarColumn[0] = 319;
    a.StarSpeed[0] = 16;
    StarfieldMove(a);
    Respawn want = Replay(m);
    bands.insert(want.row < 50);
    EXPECT_EQ(Pixel(319, 10), 255) << "the old pixel is erased to sky";
    EXPECT_EQ(a.StarRow[0], want.row);
    EXPECT_EQ(a.StarSpeed[0], want.speed);
    EXPECT_EQ(a.StarColumn[0], 0);
    if (want.colour >= 0) {
      EXPECT_EQ(Pixel(want.speed, want.row), want.colour);
    }
    NextTick();
  }
  ASSERT_EQ(bands.size(), 2u) << "these ticks should reach both bands";
}

TEST_F(StarfieldTest, StarMovesItsSpeedErasesToSkyAndLightsOnlySky) {
  constexpr int kLit = -1;  // 240 or 241
  struct Case {
    int16_t row, speed;
    uint8_t under, target;  // the star's pixel and the one speed columns on
    uint8_t erased;         // what the star's pixel becomes
    int target_after;
  } const cases[] = {
      {10, 1, 241, 255, 255, kLit},   {10, 2, 240, 255, 255, kLit}, {30, 8, 241, 255, 255, kLit},
      {180, 16, 240, 255, 255, kLit}, {10, 4, 0, 255, 255, kLit},  // the cleared screen becomes sky
      {10, 4, 250, 255, 255, kLit},                                // only the logo greys are spared
      {10, 4, 245, 255, 245, kLit},                                // behind a logo stroke
      {10, 4, 240, 0, 255, 0},       // black that was never sky stays dark
      {180, 2, 240, 242, 255, 242},  // a stroke ahead hides the star
      {10, 4, 240, 100, 255, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " speed " << c.speed << " over "
                                    << int(c.under) << " towards " << int(c.target));
    ParkAllButFirst();
    a.StarRow[0] = c.row;
    a.StarColumn[0] = 100;
    a.StarSpeed[0] = c.speed;
    Pixel(100, c.row) = c.under;
    Pixel(100 + c.speed, c.row) = c.target;
    StarfieldMove(a);
    EXPECT_EQ(a.StarColumn[0], 100 + c.speed);
    EXPECT_EQ(a.StarRow[0], c.row);
    EXPECT_EQ(Pixel(100, c.row), c.erased);
    uint8_t after = Pixel(100 + c.speed, c.row);
    if (c.target_after == kLit)
      EXPECT_TRUE(after == 240 || after == 241) << int(after);
    else
      EXPECT_EQ(after, c.target_after);
  }
}

TEST_F(StarfieldTest, InitSeedsThenDrawsRowColumnSpeedStarByStarAndDrawsNothing) {
  std::vector<uint8_t> before(Screen(), Screen() + 64000);
  StarfieldInit(a);
  Randomize(m);
  for (int i = 0; i < kStarCount; ++i) {
    int row = Random(m, 50), column = Random(m, 200), speed = 1 << Random(m, 3);
    ASSERT_EQ(a.StarRow[i], row) << "star " << i + 1;
    ASSERT_EQ(a.StarColumn[i], column) << "star " << i + 1;
    ASSERT_EQ(a.StarSpeed[i], speed) << "star " << i + 1;
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Screen()));
}

TEST_F(StarfieldTest, RebornStarsFirstPixelStaysTwoFrames) {
  FillRows(0, 49, 255);
  FillRows(151, 199, 255);
  ParkAllButFirst();
  a.StarRow[0] = 20;
  a.StarColumn[0] = 318;
  a.StarSpeed[0] = 4;
  StarfieldMove(a);
  int row = a.StarRow[0], speed = a.StarSpeed[0];
  ASSERT_LT(row, 200);
  ASSERT_NE(Pixel(speed, row), 255);

  StarfieldMove(a);
  EXPECT_NE(Pixel(speed, row), 255) << "still lit in the second frame";
  StarfieldMove(a);
  EXPECT_EQ(Pixel(speed, row), 255) << "erased in the third frame";
}

TEST_F(StarfieldTest, StarsStayInTheSkyAndBehindLogoStrokes) {
  // A picture band, a logo stroke pattern and a bar in each sky band.
  for (int row = 50; row <= 150; ++row)
    for (int column = 0; column < kScreenWidth; ++column)
      Pixel(column, row) = static_cast<uint8_t>(1 + (row + column) % 230);
  for (int row : {2, 3, 4, 193, 194, 195})
    for (int column = 2; column < 23; ++column)
      Pixel(column, row) = static_cast<uint8_t>(column % 3 ? 242 + column % 8 : 0);
  for (int row = 1; row <= 7; ++row) Pixel(1, row) = 255;
  std::vector<uint8_t> before(Screen(), Screen() + 64000);

  StarfieldInit(a);
  for (int i = 0; i < kStarCount; ++i) {
    EXPECT_LT(a.StarRow[i], 50);
    EXPECT_LT(a.StarColumn[i], 200);
  }
  bool lower_lit = false;
  for (int frame = 0; frame < 800; ++frame) {
    StarfieldMove(a);
    NextTick();
    for (int i = 0; i < kStarCount; ++i) {
      int row = a.StarRow[i];
      ASSERT_TRUE(row < 50 || (row > 150 && row <= 200)) << "star " << i + 1 << " on row " << row;
      ASSERT_TRUE(a.StarColumn[i] >= 0 && a.StarColumn[i] < 320);
    }
    for (int o = 0; o < 64000; ++o) {
      uint8_t was = before[o], now = Screen()[o];
      bool stroke = was >= 242 && was <= 249;
      bool picture = o >= 50 * 320 && o < 151 * 320;
      if (stroke || picture) {
        ASSERT_EQ(now, was) << "offset " << o;
      }
      if (now == 240 || now == 241) lower_lit = lower_lit || o >= 151 * 320;
    }
  }
  EXPECT_TRUE(lower_lit) << "reborn stars reach the lower band";
}

TEST_F(StarfieldTest, RowTwoHundredIsNeitherReadNorWritten) {
  // The bytes just past the frame buffer: sky where a draw would show, a
  // plain colour where an erase would.
  uint8_t* below = Screen() + 64000;
  for (int c = 0; c < kScreenWidth; ++c) below[c] = c % 2 ? 255 : 7;
  for (int i = 0; i < kStarCount; ++i) {
    a.StarRow[i] = 200;
    a.StarColumn[i] = static_cast<int16_t>(i);
    a.StarSpeed[i] = 1;
  }
  for (int frame = 0; frame < 100; ++frame) StarfieldMove(a);
  for (int c = 0; c < kScreenWidth; ++c) EXPECT_EQ(below[c], c % 2 ? 255 : 7) << "column " << c;
  EXPECT_EQ(a.StarColumn[0], 100);
}

}  // namespace
