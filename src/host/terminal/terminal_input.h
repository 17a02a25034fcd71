// From the bytes a caller sends to keys in the BIOS ring. No I/O: the host
// feeds what it read, and ticks the intake when time passed.
//
// Keys typed faster than the program reads them: the ring stays the PC's
// fifteen keys (see KeyRoom), and what does not fit waits here as the bytes
// that came, in order, with the time each came; past kHeldBytes the host
// stops reading and the rest waits in the system's buffer. Nothing typed
// ahead, pasted or fed from a file is lost. Ctrl-C is acted on as it
// arrives, however many keys wait before it, as a PC's keyboard interrupt
// takes Ctrl-Break whether the buffer is full or not.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_keys.h"
#include "platform/machine.h"

inline constexpr size_t kHeldBytes = 64 * 1024;

struct HeldByte {
  uint8_t byte;
  uint64_t at_ns;
};

struct KeyIntake {
  KeyDecoder decoder;
  std::deque<HeldByte> held;   // arrived, not yet decoded
  std::deque<DosKey> waiting;  // decoded, not yet in the ring
  std::vector<DosKey> decoded;
  bool ended = false;  // end of input: what was read is all there is
};

// How many more bytes the host may read now.
size_t IntakeRoom(const KeyIntake& in);
// Takes bytes that arrived at `now_ns` and moves what fits into the ring.
// Ctrl-C halts (255) as Ctrl-Break does.
void IntakeFeed(KeyIntake& in, Machine& m, std::string_view bytes, uint64_t now_ns);
// Time passed, or the program read keys: resolves a lone Esc, and moves
// what fits into the ring.
void IntakeTick(KeyIntake& in, Machine& m, uint64_t now_ns);
// The input has ended. With nothing left unread the caller has gone: halts
// (255) at once; else the keys that came before the end are still read.
void IntakeEnd(KeyIntake& in, Machine& m);
// Whether a wait for a key can never be answered: the input has ended and
// every key that came before the end has been read.
bool IntakeExhausted(const KeyIntake& in, const Machine& m);
// When IntakeTick next has something to do on its own; UINT64_MAX for never.
uint64_t IntakeDeadline(const KeyIntake& in);
