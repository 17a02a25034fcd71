// The video BIOS as a VGA BIOS answers, and the mouse driver's reset.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/machine.h"

namespace {

class BiosTest : public ::testing::Test {
 protected:
  Machine m;
  void SetUp() override { MachineReset(m); }

  // Loads four registers, raises interrupt 0x10 and returns the registers as the service left
  // them, so a test can check the answers. AH picks the function and AL its argument:
  // Int10(0x0300) asks for the cursor of page 0, because BX defaults to zero.
  Registers Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    Intr(m, 0x10, r);
    return r;
  }
};

TEST_F(BiosTest, SetModeClearsTheScreenAndHomesTheCursor) {
  struct Case {
    uint8_t mode;
    FarPtr text;
    uint8_t start, end;
  };
  // The text, attribute and cursor position are all dirtied before the mode is set, so each check
  // below can fail if the service skips that part. The mode alone in AX leaves AH at 0, the
  // set-mode function.
  for (Case c : {Case{0x03, kColourText, 6, 7}, Case{0x07, kMonoText, 11, 12}}) {
    SCOPED_TRACE(c.mode);
    SetTextAttr(m, 0x4E);
    GotoXY(m, 30, 10);
    WriteText(m, "old");
    Int10(c.mode);
    EXPECT_EQ(m.memory[kBdaVideoMode], c.mode);
    EXPECT_EQ(TextMemory(m), c.text);
    EXPECT_EQ(CellChar(m, 30, 10), ' ');
    EXPECT_EQ(CellAttr(m, 30, 10), 0x07);
    EXPECT_EQ(WhereX(m), 1);
    EXPECT_EQ(WhereY(m), 1);
    Registers shape = Int10(0x0300);
    EXPECT_EQ(shape.ch(), c.start);
    EXPECT_EQ(shape.cl(), c.end);
  }
}

TEST_F(BiosTest, SetModeWithBit7KeepsTheText) {
  WriteText(m, "kept");
  // AL is 0x83, mode 3 with bit 7 set. The bit asks only for the memory to be kept, so the mode
  // stored in the BIOS data area is plain 0x03.
  Int10(0x0083);
  EXPECT_EQ(m.memory[kBdaVideoMode], 0x03);
  EXPECT_EQ(CellChar(m, 1, 1), 'k');
}

TEST_F(BiosTest, CurrentModeReportsModeColumnsAndPage) {
  for (uint8_t mode : {uint8_t{0x03}, uint8_t{0x07}, uint8_t{0x13}}) {
    Int10(mode);
    // BX goes in as 0xFFFF so that a zero BH afterwards shows the service wrote the page number.
    Registers r = Int10(0x0F00, 0xFFFF);
    EXPECT_EQ(r.al(), mode);
    EXPECT_EQ(r.ah(), mode == 0x13 ? 40 : 80);
    EXPECT_EQ(r.bh(), 0);
  }
}

TEST_F(BiosTest, CursorShapeAndPositionRoundTrip) {
  Int10(0x0100, 0, 0x0B0C);
  GotoXY(m, 17, 9);
  Registers r = Int10(0x0300);
  EXPECT_EQ(r.ch(), 0x0B);
  EXPECT_EQ(r.cl(), 0x0C);
  EXPECT_EQ(r.dl(), 16);  // the BIOS counts from 0
  EXPECT_EQ(r.dh(), 8);
  EXPECT_TRUE(CursorVisible(m));
  // Bit 5 of the start line, 0x20 in CH, turns the cursor off. The shape must still read back with
  // that bit in place.
  Int10(0x0100, 0, 0x2000);
  EXPECT_FALSE(CursorVisible(m));
  EXPECT_EQ(Int10(0x0300).cx, 0x2000);
}

TEST_F(BiosTest, AdapterProbesAnswerAsTheAdapterDoes) {
  struct Case {
    Adapter adapter;
    uint8_t save_state_al, addressing_al;
    uint16_t ega_info_cx;
  };
  const Case cases[] = {
      {Adapter::Vga, 0x1C, 0x12, 0x0009},
      {Adapter::VgaWithoutStateSave, 0x00, 0x12, 0x0009},
      {Adapter::Ega, 0x00, 0x00, 0x0009},
      {Adapter::Cga, 0x00, 0x00, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.adapter));
    m.adapter = c.adapter;
    // The adapter is set before the reset, and the differing answers below depend on the reset
    // leaving it alone.
    MachineReset(m);
    EXPECT_EQ(Int10(0x1C00, 0, 0x0007).al(), c.save_state_al);
    EXPECT_EQ(Int10(0x1200, 0x0032).al(), c.addressing_al);
    // CX starts as 0xFFFF, a value that survives on an adapter without this service, as the Cga
    // row expects.
    Registers info = Int10(0x1200, 0x0010, 0xFFFF);
    EXPECT_EQ(info.cx, c.ega_info_cx);
    if (c.ega_info_cx != 0xFFFF) {
      EXPECT_EQ(info.bh(), 0);  // colour
      EXPECT_EQ(info.bl(), 3);  // 256K
    }
  }
}

TEST_F(BiosTest, MouseResetAnswersOnlyThroughAnInstalledVector) {
  struct Case {
    FarPtr vector;
    uint8_t first_byte;
    uint16_t ax;
  };
  const Case cases[] = {
      {{0, 0}, 0, 0x0000},
      {{0xF000, 0xFF53}, 0xCF, 0x0000},
      {{0x1000, 0x0020}, 0xEB, 0xFFFF},
  };
  // The driver answers 0xFFFF only when the vector is non-null and its first byte is not 0xCF, the
  // IRET opcode of a handler that does nothing. 0xEB, a short jump, counts as a driver.
  for (const Case& c : cases) {
    MachineReset(m);
    PokeWord(m, kMouseVector, c.vector.offset);
    PokeWord(m, {0, uint16_t(kMouseVector.offset + 2)}, c.vector.segment);
    // A null vector gets no handler byte, since writing one would land on the interrupt table
    // itself at 0:0.
    if (!(c.vector == FarPtr{})) PokeByte(m, c.vector, c.first_byte);
    Registers r;
    Intr(m, 0x33, r);
    EXPECT_EQ(r.ax, c.ax) << std::hex << c.vector.segment << ":" << c.vector.offset;
  }
}

TEST_F(BiosTest, InterruptLogKeepsRegistersInAndOut) {
  m.log_interrupts = true;
  Registers r;
  r.ax = 0x0F00;
  Intr(m, 0x10, r);
  Registers other;
  other.ax = 0x1234;
  Intr(m, 0x21, other);  // not a service of ours: nothing changes, but it is logged
  ASSERT_EQ(m.intr_log.size(), 2u);
  EXPECT_EQ(m.intr_log[0].number, 0x10);
  EXPECT_EQ(m.intr_log[0].in.ax, 0x0F00);
  // AH holds 80 columns, 0x50, and AL holds mode 3.
  EXPECT_EQ(m.intr_log[0].out.ax, 0x5003);
  EXPECT_EQ(m.intr_log[1].number, 0x21);
  EXPECT_EQ(m.intr_log[1].out, m.intr_log[1].in);
  EXPECT_EQ(other.ax, 0x1234);
}

}  // namespace
