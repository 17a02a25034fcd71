// advert's flow: the bouncing lines and their save-under buffers, the frame
// loop as displayed, the key that ends it, and the fade.
#include "advert/flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "advert/advert_fixture.h"
#include "advert/artwork.h"
#include "advert/lines.h"
#include "advert/palette_art.h"
#include "advert/start_up.h"
#include "advert/vga_calls.h"
#include "platform/keyboard.h"
#include "support/halt_code.h"

namespace {

constexpr uint8_t kLine = 253;
constexpr uint8_t kDot = 254;

// A picture with no effect colours in it, different at every pixel nearby.
uint8_t Pattern(int column, int row) { return uint8_t(1 + (column * 7 + row * 13) % 200); }

class LinesTest : public AdvertTest {
 protected:
  void SetUp() override {
    for (int row = 0; row < 200; ++row)
      for (int column = 0; column < 320; ++column) Pixel(column, row) = Pattern(column, row);
    ResetLineBuffers(a);
  }
  // Every pixel that is neither on the given lines nor listed shows the picture.
  void ExpectPictureElsewhere(int row, int column, std::vector<std::pair<int, int>> skip = {}) {
    for (int r = 0; r < 200; ++r)
      for (int c = 0; c < 320; ++c) {
        if (r == row || (c == column && r >= 50 && r <= 150)) continue;
        if (std::find(skip.begin(), skip.end(), std::pair{c, r}) != skip.end()) continue;
        ASSERT_EQ(Pixel(c, r), Pattern(c, r)) << "column " << c << " row " << r;
      }
  }
  void ExpectLines(int row, int column) {
    for (int c = 0; c < 320; ++c) ASSERT_EQ(Pixel(c, row), kLine) << c;
    for (int r = 50; r <= 150; ++r) ASSERT_EQ(Pixel(column, r), kLine) << r;
  }
};

TEST_F(LinesTest, FirstDrawRestoresNothing) {
  DrawLines(a, 0, 50, 0, 1);
  ExpectLines(50, 1);
  ExpectPictureElsewhere(50, 1);  // row 0 and column 0 among them
}

TEST_F(LinesTest, MovingOnRestoresThePictureAlsoAtTheCrossingPoint) {
  DrawLines(a, 0, 50, 0, 1);
  DrawLines(a, 50, 51, 1, 3);
  ExpectLines(51, 3);
  ExpectPictureElsewhere(51, 3);
  EXPECT_EQ(Pixel(1, 50), Pattern(1, 50)) << "the former crossing point";

  // Turning back over the same places.
  DrawLines(a, 51, 50, 3, 1);
  DrawLines(a, 50, 51, 1, 3);
  DrawLines(a, 51, 52, 3, 5);
  ExpectLines(52, 5);
  ExpectPictureElsewhere(52, 5);
}

TEST_F(LinesTest, AScrollerDotMakesAGapAndIsNeverWrittenBack) {
  Pixel(40, 51) = kDot;
  Pixel(3, 80) = kDot;
  DrawLines(a, 0, 50, 0, 1);
  DrawLines(a, 50, 51, 1, 3);
  EXPECT_EQ(Pixel(40, 51), kDot);
  EXPECT_EQ(Pixel(3, 80), kDot);
  EXPECT_EQ(Pixel(39, 51), kLine);
  EXPECT_EQ(Pixel(3, 79), kLine);

  // The scroller puts the picture back under its dots while the lines stand
  // there; the lines leave those pixels alone when they move on.
  Pixel(40, 51) = Pattern(40, 51);
  Pixel(3, 80) = Pattern(3, 80);
  DrawLines(a, 51, 52, 3, 5);
  ExpectLines(52, 5);
  ExpectPictureElsewhere(52, 5);
}

TEST_F(LinesTest, ADotThatStaysIsLeftAsIs) {
  Pixel(200, 60) = kDot;
  DrawLines(a, 0, 60, 0, 1);
  DrawLines(a, 60, 61, 1, 3);
  EXPECT_EQ(Pixel(200, 60), kDot);
  ExpectPictureElsewhere(61, 3, {{200, 60}});
}

// Runs the whole program on the headless host; returns its exit code.
class RunTest : public AdvertTest {
 protected:
  // -1: AdvertMain returned, which it never does.
  int Run() {
    return HaltCode([&] { AdvertMain(a); });
  }
  PaletteTable Patched() {
    PaletteTable t;
    BuildPalette(t);
    PatchPalette(t);
    return t;
  }
  // 1012h calls made between the mode-13h set and the text-mode set.
  int PaletteUploads() {
    int uploads = 0;
    bool graphics = false;
    for (const IntrCall& c : m.intr_log) {
      if (c.number != 0x10) continue;
      if (c.in.ax == 0x0013) graphics = true;
      if (c.in.ax == 0x0003) graphics = false;
      if (graphics && c.in.ax == 0x1012) ++uploads;
    }
    return uploads;
  }
};

int HorizontalLineRow(const uint8_t* screen) {
  for (int r = 50; r <= 150; ++r)
    if (std::count(screen + r * 320, screen + r * 320 + 320, kLine) > 250) return r;
  return -1;
}

int VerticalLineColumn(const uint8_t* screen) {
  for (int c = 0; c < 320; ++c) {
    int n = 0;
    for (int r = 50; r <= 150; ++r) n += screen[r * 320 + c] == kLine;
    if (n > 80) return c;
  }
  return -1;
}

// Where the lines stand in displayed frame n (from 0): rows 50..150 and back
// in 200 frames, odd columns 1..319 and back in 318.
std::pair<int, int> LinesInFrame(int n) {
  int p = n % 200, q = n % 318;
  return {p <= 100 ? 50 + p : 250 - p, q <= 159 ? 1 + 2 * q : 637 - 2 * q};
}

TEST_F(RunTest, LinesBounceThroughTheBandOneStepAFrame) {
  constexpr int kFrames = 640;  // two cycles of the column, three of the row
  std::vector<std::pair<int, int>> seen;
  host.on_frame = [&](Machine& mm) {
    if (seen.size() < kFrames) {
      const uint8_t* screen = MemoryAt(mm, kFrameBuffer);
      seen.emplace_back(HorizontalLineRow(screen), VerticalLineColumn(screen));
    }
  };
  ScriptKeysAtFrame(host, "\x1B", kFrames);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(seen.size(), size_t(kFrames));
  for (int n = 0; n < kFrames; ++n) ASSERT_EQ(seen[n], LinesInFrame(n)) << "frame " << n + 1;
}

// The scroller moves its dots before the lines are drawn, so a displayed line
// is whole but for gaps where dots are; drawn the other way round, a dot
// leaving a gap would put the picture back into the line.
TEST_F(RunTest, ShownLinesHaveGapsOnlyWhereDotsAre) {
  constexpr int kFrames = 400;
  int frame = 0, gaps = 0;
  std::string first_fault;
  host.on_frame = [&](Machine& mm) {
    if (frame >= kFrames) return;
    const uint8_t* screen = MemoryAt(mm, kFrameBuffer);
    auto [row, column] = LinesInFrame(frame);
    auto check = [&](int c, int r) {
      uint8_t v = screen[r * 320 + c];
      gaps += v == kDot;
      if (v != kLine && v != kDot && first_fault.empty())
        first_fault = "frame " + std::to_string(frame) + ": " + std::to_string(int(v)) + " at " +
                      std::to_string(c) + "," + std::to_string(r);
    };
    for (int c = 0; c < 320; ++c) check(c, row);
    for (int r = 50; r <= 150; ++r) check(column, r);
    ++frame;
  };
  ScriptKeysAtFrame(host, "\x1B", kFrames);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(first_fault, "") << "a line shows neither its colour nor a dot";
  EXPECT_GT(gaps, 0) << "dots should have crossed the lines";
}

TEST_F(RunTest, StartUpSetsTheTextsAndShowsPictureAndLogos) {
  std::string text1, text2;
  std::vector<uint8_t> first;
  host.on_frame = [&](Machine& mm) {
    if (!first.empty()) return;
    first.assign(MemoryAt(mm, kFrameBuffer), MemoryAt(mm, kFrameBuffer) + 64000);
    text1 = a.ScrollText1;
    text2 = a.ScrollText2;
  };
  m.log_interrupts = true;
  PushKey(m, ' ');
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(text1.size(), 50u);
  EXPECT_EQ(text1.substr(0, 35), "Coming back on November 2nd : Onyk ");
  std::string phone = text1.substr(35, 12);
  for (int i = 0; i < 12; ++i)
    EXPECT_TRUE(i == 3 || i == 7 ? phone[i] == '.' : std::isdigit(phone[i])) << phone;
  EXPECT_EQ(text1.substr(47), ".  ");
  EXPECT_EQ(text2, "..... Press [ESC] for something keen......  ");

  ASSERT_FALSE(m.intr_log.empty());
  EXPECT_EQ(m.intr_log.front().in.ax, 0x0013);
  EXPECT_EQ(m.intr_log.back().in.ax, 0x0003);
  EXPECT_EQ(PeekByte(m, {0x0040, 0x0049}), 0x03);

  // The picture, apart from the lines at row 50 and column 1 and the dots.
  for (int r = 51; r <= 150; ++r)
    for (int c = 2; c < 320; ++c) {
      uint8_t v = first[r * 320 + c];
      if (v != kDot) {
        ASSERT_EQ(v, kPicture[(r - 50) * 320 + c]) << c << "," << r;
      }
    }
  // The strokes of the four logos (stars may have passed their empty pixels).
  const int corners[4][2] = {{1, 1}, {299, 1}, {1, 192}, {299, 192}};
  for (const auto& corner : corners)
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 21 && corner[0] + 1 + j < 320; ++j) {
        uint8_t logo = kCornerLogo[i * 21 + j];
        if (logo != 0) {
          ASSERT_EQ(first[(corner[1] + 1 + i) * 320 + corner[0] + 1 + j], logo)
              << corner[0] << "," << corner[1];
        }
      }
}

TEST_F(RunTest, AKeyWaitingAtStartStillShowsOneWholeFrame) {
  m.log_interrupts = true;
  PushKey(m, 'x');
  EXPECT_EQ(Run(), 0);
  // Start-up, one frame, sixty fade steps.
  EXPECT_EQ(PaletteUploads(), 1 + 1 + 60);
  EXPECT_EQ(KeysInBuffer(m), 0);
}

TEST_F(RunTest, AnExtendedKeyIsReadOnlyUpToItsZero) {
  PushExtendedKey(m, 72);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(m.keyboard.pending_scan, 72) << "the scan code stays unread";
}

TEST_F(RunTest, FadeTakesEveryEntryDownToBlackOneStepAFrame) {
  std::vector<std::array<std::array<uint8_t, 3>, 256>> dacs;
  host.on_frame = [&](Machine& mm) { dacs.push_back(mm.vga.dac); };
  PushKey(m, 'x');
  EXPECT_EQ(Run(), 0);
  ASSERT_GE(dacs.size(), 61u);
  PaletteTable full = Patched();
  for (int step = 0; step <= 60; ++step) {
    const auto& dac = dacs[dacs.size() - 61 + step];
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(dac[i][k], std::max(0, full[3 * i + k] - step))
            << "step " << step << " entry " << i;
  }
  for (const auto& entry : m.vga.dac) EXPECT_EQ(entry, (std::array<uint8_t, 3>{}));
}

}  // namespace
