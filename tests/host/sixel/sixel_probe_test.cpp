// The terminal's answers read: sixel from device attributes (DEC attribute 4,
// SyncTERM's own answer), the colour registers, the sizes in pixels; keys
// typed meanwhile kept for the program; hostile answers bounded. And where
// the picture goes for a terminal's size.
#include "host/sixel/sixel_probe.h"

#include <gtest/gtest.h>

#include <string>

#include "host/sixel/sixel_terminal.h"

namespace {

// One terminal's reply bytes and the probe state they must leave. A value the bytes don't report
// is expected as 0, false or empty, so a case also checks that nothing else was set.
struct ProbeCase {
  const char* name;
  std::string bytes;
  // The two differ: a VT100's attributes count as an answer but give no sixel, so answered is true
  // and sixel false.
  bool answered, sixel;
  // Width comes first here, while the terminal's size reports put height first.
  int registers, area_w, area_h, cell_w, cell_h;
  std::string keys;
  // Last and defaulted, so that only a case expecting whole cells has to name it.
  bool cells_whole = false;
};

class ProbeAnswers : public testing::TestWithParam<ProbeCase> {};

// Uses EXPECT rather than ASSERT, so one run lists all the fields that differ.
void Expect(const SixelProbe& p, const ProbeCase& c) {
  EXPECT_EQ(p.answered, c.answered);
  EXPECT_EQ(p.sixel, c.sixel);
  EXPECT_EQ(p.registers, c.registers);
  EXPECT_EQ(p.area_w, c.area_w);
  EXPECT_EQ(p.area_h, c.area_h);
  EXPECT_EQ(p.cell_w, c.cell_w);
  EXPECT_EQ(p.cell_h, c.cell_h);
  EXPECT_EQ(p.keys, c.keys);
  EXPECT_EQ(p.cells_whole, c.cells_whole);
}

// Both ways of feeding must end in the same state, since a read from a terminal can stop anywhere
// inside an answer.
TEST_P(ProbeAnswers, ReadWholeAndByteByByte) {
  const ProbeCase& c = GetParam();
  SixelProbe whole;
  ProbeFeed(whole, c.bytes);
  Expect(whole, c);
  SixelProbe bytes;
  // Nearly every call ends in the middle of a sequence, so the unfinished part has to be carried
  // in the SixelProbe from one call to the next.
  for (char b : c.bytes) ProbeFeed(bytes, std::string(1, b));
  Expect(bytes, c);
}

// Digits are valid in a sequence, so only the length can get this one dropped.
const std::string kLong(80, '1');

// In XtermVt340, 4;800;1000t gives area 1000 by 800, 6;20;10t gives cells 10 by 20, ?1;0;256S
// gives 256 registers, and the 4 after the class 63 gives sixel. A middle number of 3 in the S
// answer, as in RegistersRefused, leaves the registers at 0. Size reports alone leave answered
// false. In KeysAroundAnswers the arrow key's sequence stays among the keys while the attributes
// between them are taken out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeAnswers,
    testing::Values(
        ProbeCase{"XtermVt340",
                  "\x1b[?1;0;256S\x1b[4;800;1000t\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;16;22;28c",
                  true, true, 256, 1000, 800, 10, 20, ""},
        // Secondary attributes: mlterm says it is a VT320, xterm a VT340.
        ProbeCase{"Mlterm", "\x1b[>24;279;0c\x1b[?63;1;2;3;4;6;7;15;18;22;29c", true, true, 0, 0, 0,
                  0, 0, "", true},
        ProbeCase{"XtermModel", "\x1b[>19;379;0c\x1b[?63;1;2;4;6;9;15;16;22;28c", true, true, 0, 0,
                  0, 0, 0, ""},
        ProbeCase{"ModelNotTold", "\x1b[>c\x1b[?62;4c", true, true, 0, 0, 0, 0, 0, ""},
        ProbeCase{"XtermNoSixel", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, false, 0, 0, 0, 0,
                  0, ""},
        ProbeCase{"Vt100", "\x1b[?1;2c", true, false, 0, 0, 0, 0, 0, ""},
        // The first number is the terminal's class, not an attribute.
        ProbeCase{"ClassFourIsNoSixel", "\x1b[?4;6c", true, false, 0, 0, 0, 0, 0, ""},
        ProbeCase{"SyncTerm", "\x1b[=67;84;101;114;109;1;316c", true, true, 0, 0, 0, 0, 0, ""},
        ProbeCase{"NotQuiteSyncTerm", "\x1b[=67;84;101;114;108c", false, false, 0, 0, 0, 0, 0, ""},
        ProbeCase{"RegistersRefused", "\x1b[?1;3;0S\x1b[?62;4c", true, true, 0, 0, 0, 0, 0, ""},
        ProbeCase{"SixteenRegisters", "\x1b[?1;0;16S\x1b[?62;4c", true, true, 16, 0, 0, 0, 0, ""},
        ProbeCase{"KeysAroundAnswers", "a\x1b[A\x1b[?62;4cb\r", true, true, 0, 0, 0, 0, 0,
                  "a\x1b[Ab\r"},
        ProbeCase{"EscAndLetter", "\x1bx", false, false, 0, 0, 0, 0, 0, "\x1bx"},
        ProbeCase{"HugeNumbersClamped", "\x1b[4;99999999999999;7t", false, false, 0, 7, 65535, 0, 0,
                  ""},
        ProbeCase{"TooManyNumbers",
                  "\x1b[?1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;4c", false,
                  false, 0, 0, 0, 0, 0, ""},
        // A sequence past the length limit is dropped to its end, none of it
        // a key; what follows is read.
        ProbeCase{"OverlongDropped", "\x1b[" + kLong + "c" + "x\x1b[?62;4c", true, true, 0, 0, 0, 0,
                  0, "x"},
        ProbeCase{"OverlongCutByEsc", "\x1b[" + kLong + "\x1b[?62;4c", true, true, 0, 0, 0, 0, 0,
                  ""},
        // A sequence cut by a new one: the new one counts.
        ProbeCase{"CutByEsc", "\x1b[?62;\x1b[?62;4c", true, true, 0, 0, 0, 0, 0, ""},
        ProbeCase{"WrongSizeForm", "\x1b[4;480t\x1b[8;24;80t", false, false, 0, 0, 0, 0, 0, ""}),
    [](const testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

// Keys past the limit are discarded, and a full key store must not stop later answers from being
// read.
TEST(ProbeKeys, KeptUpToTheLimit) {
  SixelProbe p;
  ProbeFeed(p, std::string(kProbeKeptKeys + 100, 'k'));
  ProbeFeed(p, "\x1b[?62;4c");
  EXPECT_EQ(p.keys.size(), kProbeKeptKeys);
  EXPECT_TRUE(p.sixel);
}

// With fits false the test returns before it reads scale, row and column, so those cases fill them
// with blanks.
struct PlaceCase {
  const char* name;
  int columns, rows, cell_w, cell_h;
  bool fits;
  SixelScale scale;
  int row, column;
};

class Placing : public testing::TestWithParam<PlaceCase> {};

TEST_P(Placing, LargestScaleAboveTheLastRowCentred) {
  const PlaceCase& c = GetParam();
  SixelPlacement at;
  // A wrong verdict ends the test here, before a placement that may not have been set is compared.
  ASSERT_EQ(SixelPlace(c.columns, c.rows, c.cell_w, c.cell_h, at), c.fits);
  if (!c.fits) return;
  EXPECT_EQ(at.scale.x, c.scale.x);
  EXPECT_EQ(at.scale.y, c.scale.y);
  EXPECT_EQ(at.row, c.row);
  EXPECT_EQ(at.column, c.column);
  // It lies inside the screen, above its last row.
  EXPECT_LE((at.column - 1) * c.cell_w + SixelWidth(at.scale), c.columns * c.cell_w);
  // Rows and columns count from 1, hence the subtraction. The last row is left out of the height
  // available.
  EXPECT_LE((at.row - 1) * c.cell_h + SixelHeight(at.scale), (c.rows - 1) * c.cell_h);
}

// Default80x24 has 800 by 460 pixels above its last row. Scale 2x2 takes 640 by 400, leaving 80
// pixels on the left, or 8 cells, so column 9, and 30 above, or one and a half cells rounded down,
// so row 2. Exact4to3 has just the 1200 pixels of height that 5x6 needs; one row fewer leaves 1180
// and the scale drops to 4x5.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placing,
    testing::Values(PlaceCase{"Default80x24", 80, 24, 10, 20, true, {2, 2}, 2, 9},
                    PlaceCase{"Exact4to3", 160, 61, 10, 20, true, {5, 6}, 1, 1},
                    PlaceCase{"JustShortOf5x6", 160, 60, 10, 20, true, {4, 5}, 5, 17},
                    PlaceCase{"Near3x4", 100, 50, 10, 17, true, {3, 4}, 1, 3},
                    PlaceCase{"Smallest", 32, 11, 10, 20, true, {1, 1}, 1, 1},
                    PlaceCase{"OneColumnShort", 31, 11, 10, 20, false, {}, 0, 0},
                    PlaceCase{"NoRowBelow", 32, 10, 10, 20, false, {}, 0, 0},
                    PlaceCase{"TinyCells", 400, 201, 1, 1, true, {1, 1}, 1, 41}),
    [](const testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

TEST(SixelSize, LineSaysWhatIsNeeded) {
  // At scale 1x1 the picture takes 320 / 10 = 32 columns and 200 / 20 = 10 rows, plus the row kept
  // free below it.
  EXPECT_EQ(SixelSizeLine("advert", 31, 11, 10, 20),
            "advert: the picture needs a terminal of at least 32x11 characters; this one is 31x11");
  // Partial cells round up: 320 / 7 needs 46 columns, and 200 / 15 needs 14 rows, 15 with the free
  // one.
  EXPECT_EQ(SixelSizeLine("advert", 20, 8, 7, 15),
            "advert: the picture needs a terminal of at least 46x15 characters; this one is 20x8");
}

}  // namespace
