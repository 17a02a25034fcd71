// The emulated VGA: retrace timing, displayed frames, step pacing, the BIOS
// mode sets, DAC block loads and the ROM font.
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/headless/headless.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace {

constexpr uint64_t P = kRefreshPeriodNs;
constexpr uint64_t L = kRetraceLengthNs;

struct VgaTest : ::testing::Test {
  Machine m;
  HeadlessHost host;
  std::vector<uint64_t> frame_times;

  void SetUp() override {
    MachineReset(m);
    HeadlessAttach(m, host);
    host.on_frame = [this](Machine& mm) { frame_times.push_back(ClockNow(mm)); };
  }
  // What the programs do: poll bit 3 of input status 1.
  void WaitRetrace() {
    while (!(PortIn(m, 0x3DA) & 0x08)) {
    }
  }
  void SetMode(uint8_t al) {
    Registers r;
    r.ax = al;
    Intr(m, 0x10, r);
  }
};

struct RetraceCase {
  uint64_t start;
  uint64_t returns_at;
};

TEST_F(VgaTest, RetraceWaitReturnsAtOnceInsideARetraceAndAtTheNextStartOtherwise) {
  const RetraceCase cases[] = {
      {0, 0},          // the first retrace, just begun
      {L - 1, L - 1},  // its last nanosecond
      {L, P},          // just over
      {P / 2, P},      // mid-frame
      {P - 1, P},      // a nanosecond before the next one
      {7 * P + 100, 7 * P + 100},
      {7 * P + L, 8 * P},
  };
  for (const RetraceCase& c : cases) {
    SCOPED_TRACE(c.start);
    MachineReset(m);
    HeadlessAttach(m, host);
    frame_times.clear();
    m.clock.virtual_ns = c.start;
    WaitRetrace();
    EXPECT_EQ(ClockNow(m), c.returns_at);
    EXPECT_EQ(frame_times, std::vector<uint64_t>{c.returns_at});
  }
}

TEST_F(VgaTest, OneFramePerRetraceReached) {
  WaitRetrace();
  WaitRetrace();  // the same retrace, nothing drawn: at once, no second frame
  EXPECT_EQ(ClockNow(m), 0u);
  EXPECT_EQ(host.frames_shown, 1u);

  FrameBuffer(m)[0] = 9;  // drawing uses the retrace up
  WaitRetrace();
  WaitRetrace();
  EXPECT_EQ(ClockNow(m), P);
  EXPECT_EQ(host.frames_shown, 2u);

  // Retraces that nobody waits for are not displayed.
  m.clock.virtual_ns = 10 * P + L;
  WaitRetrace();
  EXPECT_EQ(frame_times, (std::vector<uint64_t>{0, P, 11 * P}));
}

TEST_F(VgaTest, DacLoadUsesTheRetraceUpToo) {
  WaitRetrace();
  uint8_t rgb[3] = {1, 2, 3};
  DacLoad(m, 0, 1, rgb);
  WaitRetrace();
  EXPECT_EQ(ClockNow(m), P);
  EXPECT_EQ(host.frames_shown, 2u);
}

TEST_F(VgaTest, DisplayedFrameTakesFrameBufferAndDacAsTheyAre) {
  std::vector<std::pair<uint8_t, uint32_t>> seen;
  host.on_frame = [&](Machine& mm) {
    seen.emplace_back(MemoryAt(mm, kFrameBuffer)[5], mm.vga.dac_rgb[7]);
  };
  SetMode(0x13);
  for (uint8_t v = 1; v <= 3; ++v) {
    FrameBuffer(m)[5] = v;
    uint8_t rgb[3] = {uint8_t(v * 20), 0, 63};
    DacLoad(m, 7, 1, rgb);
    WaitRetrace();
  }
  EXPECT_EQ(seen, (std::vector<std::pair<uint8_t, uint32_t>>{
                      {1, 0x5100FF}, {2, 0xA200FF}, {3, 0xF300FF}}));
}

// A real host wakes late from its sleep to the retrace, often by more than
// the retrace lasts. The frame loop's second read must still find it, so the
// loop keeps one frame per refresh instead of dropping to every other one.
struct LateHost : HeadlessHost {
  uint64_t lateness_ns = 0;
  void Wait(Machine& mm, uint64_t deadline_ns, bool wake_on_key) override {
    HeadlessHost::Wait(mm, deadline_ns, wake_on_key);
    if (deadline_ns != UINT64_MAX) mm.clock.virtual_ns += lateness_ns;
  }
};

TEST(VgaLateHostTest, FrameLoopKeepsOneFramePerRefreshWhenTheHostWakesLate) {
  for (uint64_t lateness : std::array<uint64_t, 3>{0, 2 * L, 3000000}) {
    SCOPED_TRACE(lateness);
    Machine m;
    MachineReset(m);
    LateHost host;
    host.lateness_ns = lateness;
    ScriptKeys(host, "x", 1000 * P);  // keeps the script from running out
    HeadlessAttach(m, host);
    for (int frame = 0; frame < 50; ++frame) {
      FrameBuffer(m)[frame] = 1;  // a frame's drawing
      while (!(PortIn(m, 0x3DA) & 0x08)) {
      }
      uint64_t first = ClockNow(m);
      while (!(PortIn(m, 0x3DA) & 0x08)) {
      }
      EXPECT_EQ(ClockNow(m), first) << "the second read waited, frame " << frame;
    }
    EXPECT_EQ(host.frames_shown, 50u);
    EXPECT_LT(ClockNow(m), 50 * P);
  }
}

TEST_F(VgaTest, ShowStepDisplaysEachStepOncePerRefresh) {
  WaitRetrace();  // frame of retrace 0
  std::vector<uint8_t> shown;
  host.on_frame = [&](Machine& mm) { shown.push_back(mm.vga.dac[0][0]); };
  for (uint8_t step = 1; step <= 4; ++step) {
    uint8_t rgb[3] = {step, 0, 0};
    DacLoad(m, 0, 1, rgb);
    ShowStep(m);
    EXPECT_EQ(ClockNow(m), step * P + L) << "returns when the step's retrace is over";
  }
  EXPECT_EQ(shown, (std::vector<uint8_t>{1, 2, 3, 4}));
  // A retrace wait after a step waits for the next refresh, it is not the
  // step's retrace again.
  WaitRetrace();
  EXPECT_EQ(ClockNow(m), 5 * P);
  EXPECT_EQ(host.frames_shown, 6u);
}

TEST_F(VgaTest, Mode13hClearsTheFrameBufferAndLoadsTheDefaultPalette) {
  std::fill_n(FrameBuffer(m), 64000, 0x5A);
  uint8_t junk[768];
  std::fill(std::begin(junk), std::end(junk), 33);
  DacLoad(m, 0, 256, junk);

  SetMode(0x13);
  EXPECT_EQ(PeekByte(m, {0x0040, 0x0049}), 0x13);
  const uint8_t* fb = MemoryAt(m, kFrameBuffer);
  EXPECT_EQ(std::count(fb, fb + 64000, 0), 64000);
  EXPECT_EQ(fb[64000], 0) << "the set clears the frame buffer only";

  struct Entry {
    int index;
    std::array<uint8_t, 3> rgb;
  };
  const Entry defaults[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 42}},    {6, {42, 21, 0}},   {15, {63, 63, 63}},
      {16, {0, 0, 0}},     {23, {24, 24, 24}}, {31, {63, 63, 63}}, {32, {0, 0, 63}},
      {36, {63, 0, 63}},   {40, {63, 0, 0}},   {44, {63, 63, 0}},  {48, {0, 63, 0}},
      {52, {0, 63, 63}},   {55, {0, 16, 63}},  {56, {31, 31, 63}}, {104, {0, 0, 28}},
      {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}},
  };
  for (const Entry& e : defaults) EXPECT_EQ(m.vga.dac[e.index], e.rgb) << e.index;
  EXPECT_EQ(m.vga.dac_rgb[15], 0xFFFFFFu);
  EXPECT_EQ(m.vga.dac_rgb[1], 0x0000AAu);
}

TEST_F(VgaTest, ModeSetWithBit7KeepsVideoMemory) {
  SetMode(0x13);
  FrameBuffer(m)[100] = 77;
  SetMode(0x93);
  EXPECT_EQ(FrameBuffer(m)[100], 77);
  EXPECT_EQ(PeekByte(m, {0x0040, 0x0049}), 0x13);
}

TEST_F(VgaTest, Mode03hBlanksTextMemory) {
  SetMode(0x13);
  PokeWord(m, kColourText, 0x4E41);
  SetMode(0x03);
  EXPECT_EQ(PeekByte(m, {0x0040, 0x0049}), 0x03);
  for (uint16_t cell = 0; cell < 2000; ++cell)
    ASSERT_EQ(PeekWord(m, {0xB800, uint16_t(2 * cell)}), 0x0720) << cell;
}

void LoadBlock(Machine& m, FarPtr table, uint16_t first, uint16_t count) {
  Registers r;
  r.ax = 0x1012;
  r.bx = first;
  r.cx = count;
  r.es = table.segment;
  r.dx = table.offset;
  Intr(m, 0x10, r);
}

TEST_F(VgaTest, Function1012hLoadsABlockOfDacRegistersFromEsDx) {
  SetMode(0x13);
  const FarPtr table{0x2000, 0x0010};
  const uint8_t rgb[] = {63, 0, 32, 1, 2, 3, 70, 10, 20};
  for (int i = 0; i < 9; ++i) PokeByte(m, {table.segment, uint16_t(table.offset + i)}, rgb[i]);
  auto before = m.vga.dac;

  LoadBlock(m, table, 10, 3);
  for (int i = 0; i < 256; ++i) {
    if (i >= 10 && i < 13) continue;
    ASSERT_EQ(m.vga.dac[i], before[i]) << "entry " << i << " is outside the block";
  }
  EXPECT_EQ(m.vga.dac[10], (std::array<uint8_t, 3>{63, 0, 32}));
  EXPECT_EQ(m.vga.dac[11], (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(m.vga.dac[12], (std::array<uint8_t, 3>{6, 10, 20})) << "six bits a component";
  EXPECT_EQ(m.vga.dac_rgb[10], 0xFF0082u);
  EXPECT_EQ(m.vga.dac_rgb[11], 0x04080Cu);
}

TEST_F(VgaTest, Function1012hStopsAtTheLastRegister) {
  std::vector<uint8_t> all(768, 5);
  const FarPtr table{0x3000, 0};
  std::copy(all.begin(), all.end(), MemoryAt(m, table));
  LoadBlock(m, table, 250, 256);
  EXPECT_EQ(m.vga.dac[255], (std::array<uint8_t, 3>{5, 5, 5}));
  EXPECT_EQ(m.vga.dac[0], (std::array<uint8_t, 3>{}));
}

// The BIOS steps through ES:DX with 16-bit offsets: a table that runs past
// the end of its segment continues at the segment's start, also at the top
// of memory.
TEST_F(VgaTest, Function1012hReadsWithinTheSegment) {
  const uint16_t seg = 0xF000;  // F000:FF00 is 256 bytes below 1 MiB
  for (int i = 0; i < 256; ++i) PokeByte(m, {seg, uint16_t(0xFF00 + i)}, 10);
  for (int i = 0; i < 512; ++i) PokeByte(m, {seg, uint16_t(i)}, 20);
  LoadBlock(m, {seg, 0xFF00}, 0, 256);
  EXPECT_EQ(m.vga.dac[84], (std::array<uint8_t, 3>{10, 10, 10}));
  EXPECT_EQ(m.vga.dac[85], (std::array<uint8_t, 3>{10, 20, 20}));
  EXPECT_EQ(m.vga.dac[255], (std::array<uint8_t, 3>{20, 20, 20}));
}

struct Glyph {
  uint8_t ch;
  std::array<uint8_t, 8> rows;
};

TEST_F(VgaTest, RomFontAtF000FA6E) {
  const Glyph glyphs[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {' ', {0, 0, 0, 0, 0, 0, 0, 0}},
      {8, {0xFF, 0xFF, 0xE7, 0xC3, 0xC3, 0xE7, 0xFF, 0xFF}},
      {'_', {0, 0, 0, 0, 0, 0, 0, 0xFF}},
  };
  SetMode(0x13);  // no mode set touches the ROM
  for (const Glyph& g : glyphs)
    for (int row = 0; row < 8; ++row)
      EXPECT_EQ(PeekByte(m, {0xF000, uint16_t(0xFA6E + 8 * g.ch + row)}), g.rows[row])
          << int(g.ch) << " row " << row;
  // The same bytes by another name of the same address.
  EXPECT_EQ(PeekByte(m, {0xFFA6, 0x000E + 8 * 8}), 0xFF);
  // Every printable character has a shape; the table ends at character 127.
  for (int ch = 33; ch < 127; ++ch) {
    int bits = 0;
    for (int row = 0; row < 8; ++row)
      bits |= PeekByte(m, {0xF000, uint16_t(0xFA6E + 8 * ch + row)});
    EXPECT_NE(bits, 0) << ch;
  }
}

}  // namespace
