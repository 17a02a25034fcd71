/*
 * Runs the text scroller without the rest of the advert and checks it from the wave table up to
 * the pixels on the screen. Characters are taken in turn from two texts, and each glyph becomes
 * particles in a ring of 641 slots that move left along the wave. A dot saves the pixel it covers
 * and puts it back on leaving, unless the colour there is a protected one. Init has to come before
 * anything else in a test, since ScrollerInit fixes the combined length, and frames must advance
 * the counter that decides when a letter is due.
 */
#include "advert/scroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "advert_fixture.h"
#include "platform/rom_font.h"

namespace {

const std::string kComingBack = "Coming back on November 2nd : Onyk 555.867.5309.  ";
const std::string kPressEsc = "..... Press [ESC] for something keen......  ";
const std::string kCredit = "Coded by Ostrevanquilder.   ";

class ScrollerTest : public AdvertTest {
 protected:
  void Init(const std::string& first, const std::string& second) {
    SetScrollText(a.ScrollText1, first);
    SetScrollText(a.ScrollText2, second);
    ScrollerInit(a);
  }
  // One frame as the frame loop runs it: step, then the counter moves on.
  void Frame() {
    // The step must see the counter before it moves on: counter 0 is itself a letter's turn, so
    // the first frame already emits.
    ScrollerStep(a);
    ++a.FrameCounter;
  }
  // A column of 0 or less marks a slot whose dot has left the screen or was never used.
  int ActiveParticles() const {
    return static_cast<int>(std::count_if(a.ParticleColumn.begin(), a.ParticleColumn.end(),
                                          [](int16_t x) { return x > 0; }));
  }
  // Every pixel its own colour below 240, so a wrong restore shows.
  void PaintPattern() {
    // The colours run from 1 to 239, clear of the dot colour and the protected ones, so each dot
    // can save and restore what it covers.
    for (int row = 0; row < kScreenHeight; ++row)
      for (int column = 0; column < kScreenWidth; ++column)
        Pixel(column, row) = static_cast<uint8_t>(1 + (column * 7 + row * 13) % 239);
  }
};

int DotsOf(char c) {
  int n = 0;
  // Eight bytes per glyph, one dot per set bit. The cast keeps a character above 127 from giving a
  // negative index.
  for (int g = 0; g < 8; ++g) n += std::popcount(kRomFont8x8[uint8_t(c) * 8 + g]);
  return n;
}

TEST_F(ScrollerTest, WaveTableFollowsTheFixedSine) {
  Init(kComingBack, kPressEsc);
  struct Entry {
    int column, row;
  } const entries[] = {{0, 100},   {1, 101},   {70, 135},  {140, 100}, {210, 65},
                       {280, 100}, {319, 127}, {360, 134}, {261, 85},  {273, 94}};
  for (const Entry& e : entries) EXPECT_EQ(a.WaveTable[e.column], e.row) << "column " << e.column;

  for (int i = 0; i < kWaveEntries; ++i) {
    // The wave repeats every 280 columns, so the crest around column 70 comes back around 350.
    // Rounding to whole rows flattens each peak to 15 columns.
    bool crest = (i >= 63 && i <= 77) || (i >= 343 && i <= 357);
    bool trough = i >= 203 && i <= 217;
    EXPECT_EQ(a.WaveTable[i] == 135, crest) << "column " << i;
    EXPECT_EQ(a.WaveTable[i] == 65, trough) << "column " << i;
    EXPECT_GE(a.WaveTable[i], 65);
    EXPECT_LE(a.WaveTable[i], 135);
  }
}

TEST_F(ScrollerTest, WalkRunsThroughBothTextsAndWrapsToTheFirst) {
  struct Case {
    std::string first, second;
    int combined;
  } const cases[] = {{kComingBack, kPressEsc, 94}, {kCredit, kPressEsc, 72}};
  for (const Case& c : cases) {
    Init(c.first, c.second);
    EXPECT_EQ(a.CombinedLength, c.combined);
    std::string walked;
    // Two steps beyond the combined length show the walk starting again at the first text.
    for (int i = 0; i < c.combined + 2; ++i) walked += char(NextScrollChar(a));
    EXPECT_EQ(walked, c.first + c.second + c.first.substr(0, 2));
  }
}

TEST_F(ScrollerTest, TextsKeepAtMostEightyCharacters) {
  std::string long_text(100, 'x');
  SetScrollText(a.ScrollText1, long_text);
  EXPECT_EQ(a.ScrollText1, std::string(80, 'x'));

  Init(long_text, kPressEsc);
  EXPECT_EQ(a.CombinedLength, 80 + 44);
}

TEST_F(ScrollerTest, TextChangedAfterInitCountsOnlyAfterTheNextInit) {
  Init(kComingBack, kPressEsc);
  a.ScrollText1 = kCredit;
  EXPECT_EQ(a.CombinedLength, 94);
  // The old length still rules the walk; past the texts' ends come blanks.
  std::string walked;
  for (int i = 0; i < 94; ++i) walked += char(NextScrollChar(a));
  // The walk still takes 94 steps, but the new texts hold only 28 + 44 = 72 characters, which
  // leaves 22 blanks.
  EXPECT_EQ(walked, kCredit + kPressEsc + std::string(94 - 72, ' '));
  ScrollerInit(a);
  EXPECT_EQ(a.CombinedLength, 72);
}

// Emissions show as the scroll position moving on, spaces included.
TEST_F(ScrollerTest, LettersComeEvery32FramesOfTheCounter) {
  // A letter is due when the counter is a multiple of 32. From 65504 the 16-bit counter wraps to 0
  // after 32 frames, itself a multiple, so the rhythm continues unbroken.
  struct Case {
    uint16_t start;
    int frames;
    std::vector<uint16_t> emitted_at;
  } const cases[] = {
      {0, 40, {0, 32}},
      {1, 40, {32}},
      {65504, 70, {65504, 0, 32}},
  };
  for (const Case& c : cases) {
    Init(kCredit, kPressEsc);
    a.FrameCounter = c.start;
    std::vector<uint16_t> emitted_at;
    for (int f = 0; f < c.frames; ++f) {
      int16_t before = a.ScrollPosition;
      uint16_t counter = a.FrameCounter;
      Frame();
      if (a.ScrollPosition != before) emitted_at.push_back(counter);
    }
    EXPECT_EQ(emitted_at, c.emitted_at) << "from counter " << c.start;
  }
}

TEST_F(ScrollerTest, FirstLetterShowsItsTwoLeftColumnsInTheFirstFrame) {
  Init(kComingBack, kPressEsc);
  FillRows(50, 150, 75);
  Frame();
  // The whole glyph enters the ring at once, including the dots still beyond the right edge.
  EXPECT_EQ(a.WriteIndex, DotsOf('C'));
  EXPECT_EQ(ActiveParticles(), DotsOf('C'));
  for (int g = 0; g < 8; ++g) {
    // Font rows are drawn two pixels apart, so the dots of row 3 lie 6 below the wave's height in
    // their column.
    uint8_t bits = kRomFont8x8['C' * 8 + g];
    // Bit 7 starts at column 320 and bit 6 at 322: drawn at once at 317, 319.
    EXPECT_EQ(Pixel(317, a.WaveTable[317] + 2 * g) == 254, (bits & 0x80) != 0) << "row " << g;
    // Bit 5 starts at 324 and has only come to 321, still off the screen, so no third column can
    // show yet.
    EXPECT_EQ(Pixel(319, a.WaveTable[319] + 2 * g) == 254, (bits & 0x40) != 0) << "row " << g;
  }
}

TEST_F(ScrollerTest, SpaceAddsNoDotsButTakesItsTurn) {
  Init("I I", "");
  // Counters 0 to 64 hold three turns, at 0, 32 and 64: the I, the space and the second I.
  for (int f = 0; f < 65; ++f) Frame();
  EXPECT_EQ(a.WriteIndex, 2 * DotsOf('I'));
  EXPECT_EQ(a.ScrollPosition, 4);
  // The second I trails the first by two turns: 192 columns.
  std::vector<int16_t> columns(a.ParticleColumn.begin(), a.ParticleColumn.begin() + a.WriteIndex);
  int16_t first = *std::min_element(columns.begin(), columns.begin() + DotsOf('I'));
  int16_t second = *std::min_element(columns.begin() + DotsOf('I'), columns.end());
  // Dots move 3 columns a frame, and 64 frames lie between the two letters.
  EXPECT_EQ(second - first, 192);
}

TEST_F(ScrollerTest, ProtectedColoursHideTheDotAndAreNeverWrittenBack) {
  struct Case {
    uint8_t under;
    uint8_t shown;  // the pixel while the dot is there
    bool restored;  // whether leaving writes `under` back
  } const cases[] =
      {
          {75, 254, true},   {241, 254, true},  {255, 254, true},  {0, 254, true},
          {242, 242, false}, {249, 249, false}, {250, 250, false}, {253, 253, false},
          {254, 254, false},  // a frozen dot: recorded as nothing saved
      };
  for (const Case& c : cases) {
    // With a lone space as text no step can add dots, so the particle placed by hand in slot 0 is
    // the one under test.
    Init("", " ");
    a.ParticleColumn[0] = 100;
    a.ParticleRowOffset[0] = 6;
    // Each step moves the dot 3 columns left, from 100 to 97 and then 94, and takes the wave's
    // height at the new column plus the offset of 6.
    uint8_t& there = Pixel(97, a.WaveTable[97] + 6);
    uint8_t& next = Pixel(94, a.WaveTable[94] + 6);
    there = c.under;
    next = 75;
    ScrollerStep(a);
    EXPECT_EQ(there, c.shown) << "over " << int(c.under);
    // Where nothing was saved, leaving writes nothing: a line moving away,
    // say, has changed the pixel meanwhile.
    if (!c.restored) there = 17;
    ScrollerStep(a);
    EXPECT_EQ(there, c.restored ? c.under : 17) << "over " << int(c.under);
    EXPECT_EQ(next, 254) << "the dot goes on after " << int(c.under);
  }
}

TEST_F(ScrollerTest, PassingLettersLeaveEveryPixelAsItWas) {
  Init("Onyk", std::string(8, ' '));
  PaintPattern();
  std::vector<uint8_t> before(Screen(), Screen() + 64000);
  // The last letter comes in frame 96, and its rightmost dots, at most at column 334, need 112
  // steps to leave. The 248 frames cover that and end before the text repeats at frame 384.
  for (int f = 0; f < 4 * 32 + 120; ++f) {
    Frame();
    for (int o = 0; o < 64000; ++o) {
      uint8_t p = Screen()[o];
      if (p == before[o]) continue;
      int row = o / kScreenWidth, column = o % kScreenWidth;
      ASSERT_EQ(p, 254) << "frame " << f << " column " << column << " row " << row;
      // The wave spans rows 65 to 135 and a glyph's lowest dots hang 14 below it, hence 149.
      ASSERT_TRUE(row >= 65 && row <= 149 && column >= 1) << "column " << column << " row " << row;
    }
  }
  EXPECT_EQ(ActiveParticles(), 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Screen()));
}

TEST_F(ScrollerTest, RingWrapsAfter641Particles) {
  Init("M", "");
  const int dots = DotsOf('M');
  int emitted = 0;
  // Fills the ring until one more glyph would no longer fit before its end.
  while (emitted + dots <= 641) {
    EmitGlyph(a);
    emitted += dots;
    ASSERT_EQ(a.WriteIndex, emitted % 641);
  }
  // Mark every slot, then emit the glyph that crosses the end of the ring.
  a.ParticleColumn.fill(-5);
  // Nothing steps the particles here, so the new ones keep their starting columns, which -5 cannot
  // be mistaken for.
  EmitGlyph(a);
  // The number of dots that spill over to the start. Were a glyph 40 dots, sixteen would fill 640
  // slots and the next would take slot 640 and then 0 to 38, giving 39.
  int tail = emitted + dots - 641;
  EXPECT_EQ(a.WriteIndex, tail);
  for (int slot = 0; slot < 641; ++slot) {
    bool taken = slot >= emitted || slot < tail;
    int16_t x = a.ParticleColumn[slot];
    if (taken)
      EXPECT_TRUE(x >= 320 && x <= 334 && x % 2 == 0) << "slot " << slot << " holds " << x;
    else
      EXPECT_EQ(x, -5) << "slot " << slot;
  }
}

}  // namespace
