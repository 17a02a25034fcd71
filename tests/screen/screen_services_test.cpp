/*
 * Checks the screen services against the emulated machine, from both sides: the state they leave
 * and the BIOS and mouse interrupts they issue. Tests switch the interrupt log on after their
 * setup, so that it holds just the calls under test. The services work on the real screen through
 * int 10h, or on a virtual screen through a record in memory, depending on which screen is active.
 * Start-up ties the parts together: it detects the adapter, then the mouse, then reads the cursor.
 */
#include "screen/screen_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/vorn_ask_fixture.h"

namespace {

class ScreenServicesTest : public VornAskTest {
 protected:
  // Writes the far pointer as the processor keeps it in the vector table, offset word first and
  // segment word two bytes later. first_byte becomes the first byte of the handler's code, which
  // detection looks at.
  void InstallMouseVector(FarPtr target, uint8_t first_byte) {
    PokeWord(m, kMouseVector, target.offset);
    PokeWord(m, {0, uint16_t(kMouseVector.offset + 2)}, target.segment);
    // A nil target gets no byte, since address 0:0 is itself the start of the vector table.
    if (!(target == FarPtr{})) PokeByte(m, target, first_byte);
  }
};

// One cursor call, with the CX it must hand to the BIOS: the start scan line in the high byte and
// the end line in the low byte. Bit 5 of the high byte hides the cursor, hence 0x2000.
struct CursorCall {
  const char* name;
  uint8_t mode;
  std::function<void(ScreenServices&)> call;
  uint16_t cx;
  bool visible;
};

TEST_F(ScreenServicesTest, CursorCallsPassTheirShapeToTheBios) {
  const CursorCall cases[] = {
      {"on, colour", 0x03, CursorOn, 0x0607, true},
      {"on, mono", 0x07, CursorOn, 0x0C0D, true},
      {"off, colour", 0x03, CursorOff, 0x2000, false},
      {"off, mono", 0x07, CursorOff, 0x2000, false},
      {"shape 0,0 hides, colour", 0x03, [](ScreenServices& v) { SetCursorShape(v, 0, 0); }, 0x2000,
       false},
      {"shape 0,0 hides, mono", 0x07, [](ScreenServices& v) { SetCursorShape(v, 0, 0); }, 0x2000,
       false},
      {"shape 0,7", 0x03, [](ScreenServices& v) { SetCursorShape(v, 0, 7); }, 0x0007, true},
      {"shape 3,9", 0x07, [](ScreenServices& v) { SetCursorShape(v, 3, 9); }, 0x0309, true},
  };
  for (const CursorCall& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.mode);
    ScreenStartup(s.screen);
    SetCursorShape(s.screen, c.visible ? 0 : 6, c.visible ? 0 : 7);  // start from the other state
    m.log_interrupts = true;
    // Start-up and the opposite shape have made calls of their own; the log starts empty so that
    // exactly one call can be required.
    m.intr_log.clear();
    c.call(s.screen);
    ASSERT_EQ(m.intr_log.size(), 1u);
    EXPECT_EQ(m.intr_log[0].number, 0x10);
    EXPECT_EQ(m.intr_log[0].in.ah(), 0x01);
    EXPECT_EQ(m.intr_log[0].in.cx, c.cx);
    EXPECT_EQ(CursorVisible(m), c.visible);
    m.log_interrupts = false;
  }
}

// An emulated adapter in a given video mode, with what detection must store and the BIOS calls it
// may make on the way.
struct AdapterCase {
  const char* name;
  Adapter adapter;
  uint8_t mode;
  FarPtr video;
  bool colour, cga;
  std::vector<uint16_t> calls;  // AX of each int 10h call made
};

// Each probe is asked only when the ones before it got no answer, and each
// finds the adapter whose BIOS answers it; a CGA answers none.
TEST_F(ScreenServicesTest, DetectAdapterProbesInOrderUntilOneAnswers) {
  // Mode 7 is settled by the mode query alone. In a colour mode, a VGA answers the 0x1C00 probe,
  // one without the state save answers the first 12h probe, and an EGA the second. A CGA gets the
  // same four calls as an EGA, so only the missing answer tells them apart.
  const AdapterCase cases[] = {
      {"VGA colour", Adapter::Vga, 0x03, kColourText, true, false, {0x0F00, 0x1C00}},
      {"VGA without the state save",
       Adapter::VgaWithoutStateSave,
       0x03,
       kColourText,
       true,
       false,
       {0x0F00, 0x1C00, 0x1200}},
      {"EGA colour",
       Adapter::Ega,
       0x03,
       kColourText,
       true,
       false,
       {0x0F00, 0x1C00, 0x1200, 0x1200}},
      {"CGA colour", Adapter::Cga, 0x03, kColourText, true, true, {0x0F00, 0x1C00, 0x1200, 0x1200}},
      {"VGA mono", Adapter::Vga, 0x07, kMonoText, false, false, {0x0F00}},
      {"VGA 40 columns", Adapter::Vga, 0x01, kColourText, true, false, {0x0F00, 0x1C00}},
  };
  for (const AdapterCase& c : cases) {
    SCOPED_TRACE(c.name);
    m.adapter = c.adapter;
    Reset(c.mode);
    // Both flags start as the opposite of what is expected, so a flag that detection failed to
    // write would show.
    s.screen.IsCga = !c.cga;
    s.screen.IsColour = !c.colour;
    m.log_interrupts = true;
    DetectAdapter(s.screen);
    EXPECT_EQ(s.screen.VideoScreen, c.video);
    EXPECT_EQ(s.screen.ActiveScreen, c.video);
    EXPECT_EQ(s.screen.IsColour, c.colour);
    EXPECT_EQ(s.screen.IsCga, c.cga);
    std::vector<uint16_t> made;
    for (const IntrCall& call : m.intr_log) {
      EXPECT_EQ(call.number, 0x10);
      // AL is dropped for function 12h, so both of its probes appear as 0x1200 in the table.
      made.push_back(call.in.ax & (call.in.ah() == 0x12 ? 0xFF00 : 0xFFFF));
    }
    EXPECT_EQ(made, c.calls);
    m.log_interrupts = false;
  }
}

TEST_F(ScreenServicesTest, MouseDetectCallsTheDriverOnlyWhenOneIsInstalled) {
  struct Case {
    const char* name;
    FarPtr vector;
    uint8_t first_byte;
    bool present;
  };
  // 0xCF is the opcode of IRET: a vector to it leads to a handler that returns at once, which
  // counts as no driver, just like a nil vector.
  const Case cases[] = {
      {"nil vector", {0, 0}, 0, false},
      {"vector to IRET", {0xF000, 0xFF53}, 0xCF, false},
      {"vector to a driver", {0x1234, 0x0010}, 0x55, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(0x03);
    InstallMouseVector(c.vector, c.first_byte);
    m.log_interrupts = true;
    EXPECT_EQ(MouseDetect(s.screen), c.present);
    int mouse_calls = 0;
    for (const IntrCall& call : m.intr_log) {
      if (call.number != 0x33) continue;
      ++mouse_calls;
      // AX 0 is the mouse driver's reset and status call.
      EXPECT_EQ(call.in.ax, 0x0000);
    }
    EXPECT_EQ(mouse_calls, c.present ? 1 : 0);
    m.log_interrupts = false;
  }
}

TEST_F(ScreenServicesTest, GetCursorInfoAsksForThePageThenItsCursor) {
  GotoXY(m, 12, 5);
  SetCursorShape(s.screen, 4, 0x1B);
  m.log_interrupts = true;
  CursorInfo info = GetCursorInfo(s.screen);
  EXPECT_EQ(info.column, 12);
  EXPECT_EQ(info.row, 5);
  EXPECT_EQ(info.start_line, 4);
  EXPECT_EQ(info.end_line, 0x0B);  // only the low four bits are a scan line
  ASSERT_EQ(m.intr_log.size(), 2u);
  EXPECT_EQ(m.intr_log[0].in.ah(), 0x0F);
  EXPECT_EQ(m.intr_log[1].in.ah(), 0x03);
  // The page that the mode query returns in BH must be the one whose cursor is asked for.
  EXPECT_EQ(m.intr_log[1].in.bh(), m.intr_log[0].out.bh());
}

// A hidden cursor has 0x20 as its start byte; keeping the low four bits leaves 0.
TEST_F(ScreenServicesTest, HiddenCursorReportsScanLinesWithoutTheHideBit) {
  CursorOff(s.screen);
  CursorInfo info = GetCursorInfo(s.screen);
  EXPECT_EQ(info.start_line, 0);
  EXPECT_EQ(info.end_line, 0);
}

TEST_F(ScreenServicesTest, GotoXYOutsideTheScreenLeavesTheCursor) {
  ScreenStartup(s.screen);
  EXPECT_EQ(ScreenWhereX(s.screen), 1);
  EXPECT_EQ(ScreenWhereY(s.screen), 1);
  ScreenGotoXY(s.screen, 80, 25);
  EXPECT_EQ(ScreenWhereX(s.screen), 80);
  EXPECT_EQ(ScreenWhereY(s.screen), 25);
  // A position away from the edges, so that clamping 81 to 80 or 0 to 1 would be noticed as well
  // as a move.
  ScreenGotoXY(s.screen, 7, 3);
  const std::pair<int, int> outside[] = {{0, 3}, {81, 3}, {7, 0}, {7, 26}, {255, 255}, {0, 0}};
  for (auto [column, row] : outside) {
    ScreenGotoXY(s.screen, column, row);
    EXPECT_EQ(ScreenWhereX(s.screen), 7) << column << "," << row;
    EXPECT_EQ(ScreenWhereY(s.screen), 3) << column << "," << row;
  }
}

TEST_F(ScreenServicesTest, VirtualScreenTakesTheCursorOperations) {
  ScreenStartup(s.screen);
  constexpr FarPtr record{0x2000, 0x0100};
  // Virtual screens are numbered from 1, so number 3 is entry 2 of the array.
  s.screen.VirtualScreens[2] = record;
  s.screen.CurrentVirtualScreen = 3;
  s.screen.ActiveScreen = record;
  // The real cursor is parked here, and must still be here after the virtual one has moved to
  // 30,12.
  GotoXY(m, 4, 4);
  m.log_interrupts = true;

  ScreenGotoXY(s.screen, 30, 12);
  SetCursorShape(s.screen, 0, 0);
  SetCursorShape(s.screen, 5, 9);
  EXPECT_EQ(ScreenWhereX(s.screen), 30);
  EXPECT_EQ(ScreenWhereY(s.screen), 12);
  CursorInfo info = GetCursorInfo(s.screen);
  EXPECT_EQ(info.column, 30);
  EXPECT_EQ(info.row, 12);
  EXPECT_EQ(info.start_line, 5);
  EXPECT_EQ(info.end_line, 9);
  // The record holds the column in its first byte and the end scan line in its fourth.
  EXPECT_EQ(PeekByte(m, record), 30);
  EXPECT_EQ(PeekByte(m, {record.segment, uint16_t(record.offset + 3)}), 9);

  EXPECT_TRUE(m.intr_log.empty());
  EXPECT_EQ(WhereX(m), 4);
  EXPECT_EQ(WhereY(m), 4);
}

TEST_F(ScreenServicesTest, StartupRunsItsStepsInOrder) {
  // The table is filled with non-nil pointers first, so the check for nil entries proves that
  // start-up clears them.
  s.screen.VirtualScreens.fill(FarPtr{0x3000, 0});
  s.screen.CurrentVirtualScreen = 2;
  InstallMouseVector({0x1234, 0x0010}, 0x55);
  m.log_interrupts = true;
  ScreenStartup(s.screen);
  EXPECT_TRUE(s.screen.MousePresent);
  EXPECT_EQ(s.screen.ActiveScreen, kColourText);
  for (FarPtr entry : s.screen.VirtualScreens) EXPECT_EQ(entry, FarPtr{});
  std::vector<std::pair<int, int>> made;  // interrupt, AH
  for (const IntrCall& call : m.intr_log) made.push_back({call.number, call.in.ah()});
  // The first two calls detect a VGA in a colour mode, the third resets the mouse driver installed
  // above, and the last two read the active page and its cursor.
  std::vector<std::pair<int, int>> expected = {
      {0x10, 0x0F}, {0x10, 0x1C}, {0x33, 0x00}, {0x10, 0x0F}, {0x10, 0x03}};
  EXPECT_EQ(made, expected);
}

}  // namespace
