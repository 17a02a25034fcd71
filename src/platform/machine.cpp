/*
 * Puts the emulated PC into its starting state, gives byte and word access to its memory, and
 * holds the ways to stop a program. Peeks and pokes go through LinearAddress, so addresses wrap at
 * 1 MiB. Stopping is a thrown HaltRequest, which RunError raises after printing its report.
 */
#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/rom_font.h"

void MachineReset(Machine& m, uint8_t text_mode) {
  // Clearing comes first, as the font and the ring pointers written below live in this memory.
  std::fill(m.memory.begin(), m.memory.end(), 0);
  std::memcpy(MemoryAt(m, kRomFont), kRomFont8x8.data(), kRomFont8x8.size());
  m.console = Console{};
  m.keyboard = Keyboard{};
  m.vga = Vga{};
  PokeWord(m, BdaPtr(kBdaKeyHead), BdaPtr(kBdaKeyBuffer).offset);  // an empty keyboard ring
  PokeWord(m, BdaPtr(kBdaKeyTail), BdaPtr(kBdaKeyBuffer).offset);
  Registers r;
  r.ax = text_mode;
  Intr(m, 0x10, r);
  // Drops whatever the mode set above logged, so the log starts empty.
  m.intr_log.clear();
}

uint8_t PeekByte(const Machine& m, FarPtr p) { return m.memory[LinearAddress(p)]; }

void PokeByte(Machine& m, FarPtr p, uint8_t v) { m.memory[LinearAddress(p)] = v; }

uint16_t PeekWord(const Machine& m, FarPtr p) {
  // The offset wraps inside its segment: a word at FFFFh has its high byte at 0000h.
  FarPtr hi{p.segment, static_cast<uint16_t>(p.offset + 1)};
  return PeekByte(m, p) | (PeekByte(m, hi) << 8);
}

void PokeWord(Machine& m, FarPtr p, uint16_t v) {
  PokeByte(m, p, v & 0xFF);
  PokeByte(m, {p.segment, static_cast<uint16_t>(p.offset + 1)}, v >> 8);
}

uint8_t* MemoryAt(Machine& m, FarPtr p) { return &m.memory[LinearAddress(p)]; }

void Halt(int code) { throw HaltRequest{code}; }

void RunError(Machine& m, int code, FarPtr place) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d at %04X:%04X.", code, place.segment,
                place.offset);
  // The report is a line of its own, also when the program stopped mid-line.
  if (WhereX(m) != 1) WriteLineEnd(m);
  WriteText(m, line);
  WriteLineEnd(m);
  Halt(code);
}

int RangeChecked(Machine& m, int value, int first, int last, FarPtr place) {
  if (value < first || value > last) RunError(m, 201, place);
  return value;
}
