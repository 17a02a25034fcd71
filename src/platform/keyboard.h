// The BIOS keyboard buffer and the run time's key reads. A key is one word in
// the BIOS ring (ASCII code, scan code); a read hands out bytes, and an
// extended key (ASCII 0) reads as 0 and then its scan code.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/machine.h"

// A key as a host delivers it, from whatever the outside sent (terminal
// bytes, window events, a script): a character byte, or an extended key's
// scan code. Break is Ctrl-C or Ctrl-Break, which a host acts on as it comes
// (Halt(255)) and never puts in the ring; NoKey is an event that is no
// keystroke (a modifier alone).
struct DosKey {
  enum class Kind : uint8_t { NoKey, Char, Extended, Break } kind = Kind::NoKey;
  uint8_t code = 0;  // the character byte, or the scan code of an extended key
  friend bool operator==(const DosKey&, const DosKey&) = default;
};

// Keys the BIOS ring holds: one word fewer than its sixteen slots, since a
// full ring would look empty (head == tail).
inline constexpr int kKeyRingCapacity = (kBdaKeyBufferEnd - kBdaKeyBuffer) / 2 - 1;

// Puts one key into the BIOS ring; a full ring drops it, as the BIOS does.
void PushKey(Machine& m, uint8_t ascii, uint8_t scan = 0);
// An extended key: reads as 0, then `scan`.
void PushExtendedKey(Machine& m, uint8_t scan);
// A Char or an Extended key into the ring; NoKey and Break put nothing.
void PushDosKey(Machine& m, DosKey k);
int KeysInBuffer(const Machine& m);

// How many more keys the ring takes now. Keys typed faster than the program
// reads them: a host puts no more than this into the ring and keeps the
// rest, in order, on its side (the terminal's bytes, the window's event
// queue), so nothing typed ahead, pasted or fed from a file is lost, while
// the ring stays the PC's fifteen keys that a program testing for a key or
// emptying the buffer expects. A BIOS beeps and drops a key a full ring has
// no room for: a typist types it again, a paste or a file cannot. Ctrl-Break
// is still taken as it comes, as the keyboard interrupt takes it.
int KeyRoom(const Machine& m);
// Moves keys from the front of a host's queue into the ring while it has
// room (KeyRoom); the rest wait in the queue, in order.
void MoveKeysToRing(Machine& m, std::deque<DosKey>& queue);
// A key as it comes from the outside: Break halts (255) at once, however
// many keys wait before it, as the keyboard interrupt takes Ctrl-Break;
// NoKey is dropped; any other key joins the end of `queue`.
void QueueKey(std::deque<DosKey>& queue, DosKey k);

// True when a key byte is waiting; collects what the host has first.
bool KeyPressed(Machine& m);
// Waits for a key byte without echo.
uint8_t ReadKey(Machine& m);
// Upper case for 'a'..'z' only.
uint8_t UpCase(uint8_t ch);
