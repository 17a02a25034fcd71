// The palette, its upload, the artwork and the corner logo.
#include "advert/palette_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "advert/advert_fixture.h"
#include "advert/artwork.h"
#include "advert/flow.h"
#include "host/headless/headless.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "support/halt_code.h"

namespace {

// Entries lie three bytes apart in the flat table, so entry 75 is read from bytes 225 to 227.
std::array<uint8_t, 3> Entry(const PaletteTable& t, int i) {
  return {t[3 * i], t[3 * i + 1], t[3 * i + 2]};
}

TEST(Palette, BuildGivesThePictureColoursWithWhiteAtZeroAndBlackFrom178) {
  PaletteTable t;
  // The table starts non-zero, so the black expected from 178 up must have been written by
  // BuildPalette and cannot be left over.
  t.fill(0x3F);
  BuildPalette(t);
  EXPECT_EQ(Entry(t, 0), (std::array<uint8_t, 3>{63, 63, 63}));
  // Colours the picture is drawn in.
  EXPECT_EQ(Entry(t, 1), (std::array<uint8_t, 3>{59, 55, 55}));
  EXPECT_EQ(Entry(t, 75), (std::array<uint8_t, 3>{0, 0, 20}));
  EXPECT_EQ(Entry(t, 123), (std::array<uint8_t, 3>{59, 59, 59}));
  for (int i = 178; i < 256; ++i) EXPECT_EQ(Entry(t, i), (std::array<uint8_t, 3>{})) << i;
}

TEST(Palette, BuildOverwritesWhateverTheTableHeld) {
  // The two tables start with opposite bytes, so a byte that BuildPalette skipped would be 0 in
  // one and 255 in the other.
  PaletteTable zeros{}, ones;
  ones.fill(0xFF);
  BuildPalette(zeros);
  BuildPalette(ones);
  EXPECT_EQ(zeros, ones);
}

TEST(Palette, PatchBlackensZeroKeepsThePictureColoursAndStaysFadeable) {
  PaletteTable t;
  BuildPalette(t);
  PaletteTable built = t;
  PatchPalette(t);
  EXPECT_EQ(Entry(t, 0), (std::array<uint8_t, 3>{}));
  for (int i = 1; i < kStarColour; ++i) EXPECT_EQ(Entry(t, i), Entry(built, i)) << i;
  // The fade takes one off each component per step, for sixty steps. A 59 gets to 0 in time, while
  // the 63 that BuildPalette leaves in entry 0 would still stand at 3.
  EXPECT_LE(*std::max_element(t.begin(), t.end()), 59) << "the fade needs 59 or less";

  // A second patch must change nothing, so the result may not depend on how often PatchPalette has
  // run.
  PaletteTable twice = t;
  PatchPalette(twice);
  EXPECT_EQ(twice, t);
}

TEST(Artwork, PictureKeepsToItsIndicesAndDrawsMostlyOnDarkBlue) {
  std::array<int, 256> count{};
  for (uint8_t v : kPicture) ++count[v];
  EXPECT_EQ(count[0], 0);
  // Indices from 240 up are kept for the effects. A picture pixel using one could be taken for a
  // line, star, logo or dot.
  for (int i = 240; i < 256; ++i) EXPECT_EQ(count[i], 0) << i;
  // The distance from the start of `count` is the colour index itself, so this says that 75 is the
  // most frequent colour.
  EXPECT_EQ(std::max_element(count.begin(), count.end()) - count.begin(), 75);
  EXPECT_GT(count[178], 0) << "178 is the picture's black";
  // Starting at byte 3 leaves out the three components of colour 0, the white that PatchPalette
  // later turns black.
  for (int i = 3; i < kPictureColourCount * 3; ++i) EXPECT_LE(kPictureColours[i], 59) << i / 3;
}

// Checked both ways: no pixel may fall outside the set, and each grey from 242 to 249 must occur
// at least once.
TEST(Artwork, LogoIsBlackAndTheEightGreys) {
  std::array<bool, 256> used{};
  for (uint8_t v : kCornerLogo) {
    EXPECT_TRUE(v == 0 || (v >= 242 && v <= 249)) << int(v);
    used[v] = true;
  }
  for (int i = 242; i <= 249; ++i) EXPECT_TRUE(used[i]) << i;
}

using ArtTest = AdvertTest;

using Rgb = std::array<uint8_t, 3>;
// Black passes as grey too, so the checks below pair this with a brightness above 0.
bool Grey(Rgb c) { return c[0] == c[1] && c[1] == c[2]; }
int Brightness(Rgb c) { return c[0] + c[1] + c[2]; }

// What a viewer sees of each effect in a frame of the running advert: the
// cleared screen, the sky and the lines black; the stars in two greys; the
// logo shaded from bright to dark in eight greys; the scroller's dots in a
// colour that none of the grey effects has.
TEST_F(ArtTest, EachEffectShowsInTheColoursOfItsRole) {
  constexpr uint64_t kFrame = 300;  // the scroller's dots are on the screen by then
  std::vector<uint8_t> shown;
  std::array<Rgb, 256> dac{};
  host.on_frame = [&](Machine& mm) {
    // Pixels and palette are copied in the same single frame, because the fade that follows the
    // key changes the palette.
    if (host.frames_shown != kFrame) return;
    shown.assign(FrameBuffer(mm), FrameBuffer(mm) + kScreenWidth * kScreenHeight);
    dac = mm.vga.dac;
  };
  ScriptKeysAtFrame(host, "\x1B", kFrame);
  EXPECT_EQ(HaltCode([&] { AdvertMain(a); }), 0);
  ASSERT_FALSE(shown.empty());
  std::array<int, 256> on_screen{};
  // Counting the pixels first shows that a colour is really on the screen; a palette entry alone
  // would not prove that its effect was drawn.
  for (uint8_t v : shown) ++on_screen[v];

  // The int conversions give the braced list one element type, which a range-for over it needs.
  for (int black : {0, int{kLineColour}, int{kSkyColour}}) {
    EXPECT_GT(on_screen[black], 0) << black;
    EXPECT_EQ(dac[black], Rgb{}) << black;
  }
  for (int star : {int{kStarColour}, kStarColour + 1}) {
    EXPECT_GT(on_screen[star], 0) << star;
    EXPECT_TRUE(Grey(dac[star]) && Brightness(dac[star]) > 0) << star;
  }
  EXPECT_NE(dac[kStarColour], dac[kStarColour + 1]);
  for (int logo = kFirstLogoColour; logo <= kLastLogoColour; ++logo) {
    EXPECT_GT(on_screen[logo], 0) << logo;
    EXPECT_TRUE(Grey(dac[logo]) && Brightness(dac[logo]) > 0) << logo;
    // The first grey has no predecessor to compare with; from the second on, each must be strictly
    // darker than the one before.
    if (logo > kFirstLogoColour) {
      EXPECT_LT(Brightness(dac[logo]), Brightness(dac[logo - 1])) << logo;
    }
  }
  EXPECT_GT(on_screen[kScrollerColour], 0);
  EXPECT_TRUE(!Grey(dac[kScrollerColour]) && Brightness(dac[kScrollerColour]) > 0);
}

TEST_F(ArtTest, UploadSendsTheWholeTableThroughTheBios) {
  PaletteTable t;
  BuildPalette(t);
  PatchPalette(t);
  // Logging is turned on just before the upload, so the one entry expected in the log is the
  // upload's own call.
  m.log_interrupts = true;
  UploadPalette(a, t);
  ASSERT_EQ(m.intr_log.size(), 1u);
  const IntrCall& call = m.intr_log[0];
  EXPECT_EQ(call.number, 0x10);
  // Function 1012h sets a block of DAC registers: BX is the first entry, CX the number of entries
  // and ES:DX the address of the table.
  EXPECT_EQ(call.in.ax, 0x1012);
  EXPECT_EQ(call.in.bx, 0);
  EXPECT_EQ(call.in.cx, 256);
  EXPECT_TRUE(std::equal(t.begin(), t.end(), MemoryAt(m, {call.in.es, call.in.dx})));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(m.vga.dac[i], Entry(t, i)) << i;
}

TEST_F(ArtTest, PictureFillsRows50To150) {
  std::fill_n(FrameBuffer(m), 64000, 7);
  DrawPicture(a);
  const uint8_t* screen = MemoryAt(m, kFrameBuffer);
  EXPECT_TRUE(std::equal(kPicture.begin(), kPicture.end(), screen + 50 * 320));
  EXPECT_TRUE(std::all_of(screen, screen + 50 * 320, [](uint8_t v) { return v == 7; }));
  // Row 150 still belongs to the picture, so the untouched part resumes at offset 151 * 320 =
  // 48320.
  EXPECT_TRUE(std::all_of(screen + 151 * 320, screen + 64000, [](uint8_t v) { return v == 7; }));
}

// One logo position and what should appear there. `bar` covers the seven pixels at `column`, and
// `columns_shown` is how many of the 21 body columns fit: at column 310 they begin at 311, and 311
// to 319 makes 9.
struct LogoCase {
  int16_t column, row;
  bool bar;
  std::array<bool, 6> body_rows;  // rows row + 1 .. row + 6
  int columns_shown;
};

constexpr std::array<bool, 6> kAllRows{true, true, true, true, true, true};

// The cases bracket the picture's band. The bar is drawn with the logo at row 43 or 151 but not at
// 44, 100 or 150, all or nothing. Body rows are decided one by one: 48 is drawn, 49 is not, and
// 151 is drawn again.
TEST_F(ArtTest, CornerLogoBarAndBodyFollowTheBandAndTheRightEdge) {
  const LogoCase cases[] = {
      {1, 1, true, kAllRows, 21},
      {299, 1, true, kAllRows, 20},
      {1, 192, true, kAllRows, 21},
      {299, 192, true, kAllRows, 20},
      {3, 1, true, kAllRows, 21},
      {100, 43, true, {true, true, true, true, true, false}, 21},    // body row 49 skipped
      {100, 44, false, {true, true, true, true, false, false}, 21},  // no bar from row 44 on
      {100, 100, false, {false, false, false, false, false, false}, 21},
      {100, 150, false, kAllRows, 21},
      {100, 151, true, kAllRows, 21},
      {310, 10, true, kAllRows, 9},
  };
  const uint8_t kUntouched = 7;
  for (const LogoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "logo at (" << c.column << ", " << c.row << ")");
    std::fill_n(FrameBuffer(m), 64000, kUntouched);
    DrawCornerLogo(a, c.column, c.row);
    for (int r = c.row; r <= c.row + 6; ++r)
      EXPECT_EQ(Pixel(c.column, r), c.bar ? 255 : kUntouched) << "bar row " << r;
    // No case starts above row 1, so the row over the bar is always inside the frame buffer.
    EXPECT_EQ(Pixel(c.column, c.row - 1), kUntouched);
    for (int i = 1; i <= 6; ++i) {
      int r = c.row + i;
      for (int j = 1; j <= c.columns_shown; ++j) {
        // `i` and `j` count from 1 while the logo is stored from 0, so body row 2, column 3 is
        // element 21 + 2 = 23.
        uint8_t want = c.body_rows[i - 1] ? kCornerLogo[(i - 1) * 21 + j - 1] : kUntouched;
        ASSERT_EQ(Pixel(c.column + j, r), want) << "body row " << i << " column " << j;
      }
      // Nothing beyond the body, and nothing wrapped into the next row.
      if (c.column + 22 < 320) {
        EXPECT_EQ(Pixel(c.column + 22, r), kUntouched);
      }
      // Pixels past column 319 would land at the start of the next row. At column 310 twelve body
      // columns are cut off, so columns 0 to 11 of that row are checked.
      for (int x = 0; x < 21 - c.columns_shown && r + 1 < 200; ++x)
        EXPECT_EQ(Pixel(x, r + 1), kUntouched) << "wrapped to column " << x;
    }
    for (int j = 0; j <= 22 && c.column + j < 320; ++j)
      EXPECT_EQ(Pixel(c.column + j, c.row + 7), kUntouched);
  }
}

TEST_F(ArtTest, LogoEmptyPixelsOverwriteWithBlack) {
  // The background is not black, so a 0 found under the logo must have been written there.
  std::fill_n(FrameBuffer(m), 64000, 200);
  DrawCornerLogo(a, 1, 1);
  int blacks = 0;
  for (int i = 0; i < 126; ++i)
    if (kCornerLogo[i] == 0) {
      // With the logo at (1, 1) the body begins at (2, 2), so element 22 belongs at column 3, row
      // 3.
      EXPECT_EQ(Pixel(2 + i % 21, 2 + i / 21), 0);
      ++blacks;
    }
  // Keeps the test from passing without having compared a single pixel.
  EXPECT_GT(blacks, 0);
}

}  // namespace
