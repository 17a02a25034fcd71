// The emulated PC that both programs run on.
//
// One Machine owns the whole emulated state. Memory is the 1 MiB real-mode
// address space, laid out as on a PC:
//   0000:0000  interrupt table, 256 far pointers (int 33h's vector at 0000:00CC)
//   0040:0000  BIOS data area: video mode 0449, columns 044A, cursor of page 0
//              at 0450 (column, row, 0-based), cursor shape 0460 (end, start),
//              keyboard ring 041A head / 041C tail / 041E..043D sixteen words
//   A000:0000  mode-13h frame buffer, 320 x 200 bytes
//   B000:0000  text memory in mode 7; B800:0000 in every other text mode
//   F000:FA6E  the 8x8 font of characters 0..127
// BIOS services keep their state in that memory, where the BIOS keeps it, so a
// test can read it back the way a DOS program would. What a PC keeps outside
// memory (the DAC, the clock, the console's text attribute) lives in the
// device structs below.
//
// The machine knows nothing about the outside world: a host (terminal, window
// or headless) implements HostPort and does every wait, every show and every
// key delivery.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct Machine;

struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  friend bool operator==(FarPtr, FarPtr) = default;
};

inline constexpr uint32_t kMemorySize = 0x100000;
inline constexpr uint32_t LinearAddress(FarPtr p) {
  return (uint32_t{p.segment} * 16 + p.offset) % kMemorySize;
}

inline constexpr FarPtr kMouseVector{0x0000, 0x00CC};
inline constexpr FarPtr kColourText{0xB800, 0x0000};
inline constexpr FarPtr kMonoText{0xB000, 0x0000};
inline constexpr FarPtr kFrameBuffer{0xA000, 0x0000};
inline constexpr FarPtr kRomFont{0xF000, 0xFA6E};

inline constexpr uint32_t kBdaVideoMode = 0x449;
inline constexpr uint32_t kBdaColumns = 0x44A;
inline constexpr uint32_t kBdaCursorColumn = 0x450;
inline constexpr uint32_t kBdaCursorRow = 0x451;
inline constexpr uint32_t kBdaCursorEnd = 0x460;
inline constexpr uint32_t kBdaCursorStart = 0x461;
inline constexpr uint32_t kBdaKeyHead = 0x41A;
inline constexpr uint32_t kBdaKeyTail = 0x41C;
inline constexpr uint32_t kBdaKeyBuffer = 0x41E;
inline constexpr uint32_t kBdaKeyBufferEnd = 0x43E;

// A BIOS data area address as the BIOS reaches it, through segment 0040h.
inline constexpr FarPtr BdaPtr(uint32_t linear) {
  return {0x0040, static_cast<uint16_t>(linear - 0x400)};
}

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

// The register record of a software interrupt, with the byte halves of the
// four general registers.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, es = 0, flags = 0;

  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
  void set_bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void set_bh(uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
  void set_cl(uint8_t v) { cx = (cx & 0xFF00) | v; }
  void set_ch(uint8_t v) { cx = (cx & 0x00FF) | (v << 8); }
  void set_dl(uint8_t v) { dx = (dx & 0xFF00) | v; }
  void set_dh(uint8_t v) { dx = (dx & 0x00FF) | (v << 8); }
  friend bool operator==(const Registers&, const Registers&) = default;
};

// One software interrupt as the program made it, for tests.
struct IntrCall {
  uint8_t number = 0;
  Registers in;
  Registers out;
};

// What a host does for the machine. Every wait of a program ends up in Wait.
struct HostPort {
  virtual ~HostPort() = default;
  // Bring the outside view up to date with text memory and the cursor;
  // called before every wait, so each step of an animation is seen.
  virtual void Flush(Machine&) {}
  // A vertical retrace has begun: the display takes the frame buffer and the
  // DAC as they are now. That is one displayed frame.
  virtual void ShowFrame(Machine&) {}
  // Wait until the machine clock reads `deadline_ns`, or, with `wake_on_key`,
  // until a key byte is in the keyboard buffer, whichever comes first. Keys
  // that arrive meanwhile go into the keyboard buffer. May Halt (break, or
  // the caller has gone). With deadline_ns at or before now it only collects
  // keys that are already there.
  virtual void Wait(Machine&, uint64_t deadline_ns, bool wake_on_key) = 0;
};

// Machine time. Virtual: time stands still while the program works and a
// wait moves it forward at once. Real: monotonic time since the start.
struct Clock {
  bool is_virtual = true;
  uint64_t virtual_ns = 0;
  int64_t real_origin_ns = 0;         // monotonic reading that is machine time 0
  uint64_t time_of_day_start_ns = 0;  // DOS time of day at machine time 0
};

struct Console {
  uint8_t text_attr = 0x07;
  uint32_t clears = 0;  // ClrScr calls so far: a host may move its view on a clear
};

struct Keyboard {
  int pending_scan = -1;  // the scan code still owed after an extended key's 0
};

struct Vga {
  std::array<std::array<uint8_t, 3>, 256> dac{};  // 6-bit components
  std::array<uint32_t, 256> dac_rgb{};            // the same scaled to 8 bits, 0xRRGGBB
  uint64_t shown_retrace = UINT64_MAX;            // index of the last retrace displayed
  bool retrace_used = false;                      // the program drew since that retrace was shown
};

// The adapter the video BIOS answers for. A VGA BIOS knows every probe, but
// some lack the state save (function 1Ch); an EGA BIOS knows only the EGA
// information call; a CGA BIOS none of them.
enum class Adapter : uint8_t { Vga, VgaWithoutStateSave, Ega, Cga };

struct Machine {
  std::vector<uint8_t> memory = std::vector<uint8_t>(kMemorySize);
  Clock clock;
  Console console;
  Keyboard keyboard;
  Vga vga;
  uint32_t rand_seed = 0;
  HostPort* host = nullptr;
  bool log_interrupts = false;
  std::vector<IntrCall> intr_log;
  Adapter adapter = Adapter::Vga;  // kept by MachineReset
};

// A fresh machine as the BIOS leaves it after power-on: text mode 3, cursor
// at the top-left with scan lines 6..7, font in ROM, interrupt table nil.
void MachineReset(Machine& m, uint8_t text_mode = 0x03);

uint8_t PeekByte(const Machine& m, FarPtr p);
void PokeByte(Machine& m, FarPtr p, uint8_t v);
uint16_t PeekWord(const Machine& m, FarPtr p);
void PokeWord(Machine& m, FarPtr p, uint16_t v);
uint8_t* MemoryAt(Machine& m, FarPtr p);

// Software interrupt: int 10h and int 33h; any other number changes nothing.
void Intr(Machine& m, uint8_t number, Registers& r);

// I/O port read; only 3DAh (input status 1) answers, others read FFh.
uint8_t PortIn(Machine& m, uint16_t port);

// Ends the program: unwinds to main, which restores the host and exits.
struct HaltRequest {
  int code = 0;
};
[[noreturn]] void Halt(int code);

// How every host runs a program: `host` connected to `m` (reset, on its
// clock), then `program(m)` until it returns (0) or halts (its code). Only a
// halt is caught here; anything else passes to the host, which puts the
// outside back on its way out. A template, so that the web host calls its
// program directly and not through std::function, whose code the web
// build's ASYNCIFY list leaves uninstrumented (std::*).
template <typename Program>
int RunProgram(Machine& m, HostPort& host, const Program& program) {
  m.host = &host;
  try {
    program(m);
  } catch (const HaltRequest& h) {
    return h.code;
  }
  return 0;
}

// The run time's error report: "Runtime error N at SSSS:OOOO." on the
// console, then Halt(N). `place` names where the failure happened.
[[noreturn]] void RunError(Machine& m, int code, FarPtr place);

// The run time's range check: `value` outside first..last is run-time error
// 201 at `place`; otherwise it is returned.
int RangeChecked(Machine& m, int value, int first, int last, FarPtr place);
