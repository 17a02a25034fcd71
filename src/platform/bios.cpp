// The BIOS services the programs call: video (int 10h) as a VGA BIOS answers
// them, and the mouse driver's reset (int 33h).
#include <algorithm>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

void SetMode(Machine& m, Registers& r) {
  uint8_t mode = r.al() & 0x7F;
  bool keep_memory = r.al() & 0x80;
  m.memory[kBdaVideoMode] = mode;
  m.memory[kBdaColumns] = mode == 0x13 ? 40 : 80;
  m.memory[kBdaColumns + 1] = 0;
  m.memory[kBdaCursorColumn] = 0;
  m.memory[kBdaCursorRow] = 0;
  if (mode == 0x13) {
    if (!keep_memory) std::fill_n(FrameBuffer(m), kScreenWidth * kScreenHeight, 0);
    DacLoadDefault(m);
    return;
  }
  bool mono = mode == 0x07;
  m.memory[kBdaCursorStart] = mono ? 11 : 6;
  m.memory[kBdaCursorEnd] = mono ? 12 : 7;
  if (!keep_memory) {
    uint8_t* text = MemoryAt(m, TextMemory(m));
    for (int i = 0; i < kTextColumns * kTextRows; ++i) {
      text[2 * i] = ' ';
      text[2 * i + 1] = 0x07;
    }
  }
}

void CursorPosition(Machine& m, Registers& r) {
  r.set_dl(m.memory[kBdaCursorColumn]);
  r.set_dh(m.memory[kBdaCursorRow]);
  r.set_ch(m.memory[kBdaCursorStart]);
  r.set_cl(m.memory[kBdaCursorEnd]);
}

// Function 12h, alternate select: the two sub-functions that adapter probes
// use. What a BIOS does not know leaves the registers as they came.
void AlternateSelect(Machine& m, Registers& r) {
  bool vga = m.adapter == Adapter::Vga || m.adapter == Adapter::VgaWithoutStateSave;
  if (r.bl() == 0x10 && m.adapter != Adapter::Cga) {  // EGA information: colour, 256K
    r.set_bh(0x00);
    r.set_bl(0x03);
    r.cx = 0x0009;
  } else if (r.bl() == 0x32 && vga) {  // video addressing: supported
    r.set_al(0x12);
  }
}

// Function 1012h: CX registers from BX on, from the table at ES:DX. The BIOS
// steps through the table with 16-bit offsets, so it wraps within ES.
void LoadDacBlock(Machine& m, const Registers& r) {
  int count = std::min<int>(r.cx, 256);
  int bytes = 3 * count;
  uint32_t start = LinearAddress({r.es, r.dx});
  if (r.dx + bytes <= 0x10000 && start + bytes <= kMemorySize) {  // the usual case
    DacLoad(m, r.bx, count, &m.memory[start]);
    return;
  }
  uint8_t rgb[768];
  for (int i = 0; i < bytes; ++i) rgb[i] = PeekByte(m, {r.es, uint16_t(r.dx + i)});
  DacLoad(m, r.bx, count, rgb);
}

void Video(Machine& m, Registers& r) {
  switch (r.ah()) {
    case 0x00: SetMode(m, r); break;
    case 0x01:
      m.memory[kBdaCursorStart] = r.ch();
      m.memory[kBdaCursorEnd] = r.cl();
      break;
    case 0x03: CursorPosition(m, r); break;
    case 0x0F:
      r.set_al(m.memory[kBdaVideoMode]);
      r.set_ah(m.memory[kBdaColumns]);
      r.set_bh(0);
      break;
    case 0x10:
      if (r.al() == 0x12) LoadDacBlock(m, r);
      break;
    case 0x12: AlternateSelect(m, r); break;
    case 0x1C:  // save/restore video state: a VGA answers with 1Ch
      if (m.adapter == Adapter::Vga) r.set_al(0x1C);
      break;
    default: break;
  }
}

// A vector that is nil or points at IRET reaches no driver: the registers
// come back as they went in.
void Mouse(Machine& m, Registers& r) {
  FarPtr vector{PeekWord(m, {0, static_cast<uint16_t>(kMouseVector.offset + 2)}),
                PeekWord(m, kMouseVector)};
  if (vector == FarPtr{} || PeekByte(m, vector) == 0xCF) return;
  if (r.ax == 0x0000) {
    r.ax = 0xFFFF;
    r.bx = 2;
  }
}

}  // namespace

void Intr(Machine& m, uint8_t number, Registers& r) {
  IntrCall call{number, r, {}};
  if (number == 0x10) Video(m, r);
  if (number == 0x33) Mouse(m, r);
  if (m.log_interrupts) {
    call.out = r;
    m.intr_log.push_back(call);
  }
}

uint8_t PortIn(Machine& m, uint16_t port) {
  if (port == 0x3DA) return ReadInputStatus(m);
  return 0xFF;
}
