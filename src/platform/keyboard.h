// The BIOS keyboard buffer and the run time's key reads. A key is one word in
// the BIOS ring (ASCII code, scan code); a read hands out bytes, and an
// extended key (ASCII 0) reads as 0 and then its scan code.
#pragma once

#include <cstdint>

#include "platform/machine.h"

// Keys the BIOS ring holds: one word fewer than its sixteen slots, since a
// full ring would look empty (head == tail).
inline constexpr int kKeyRingCapacity = (kBdaKeyBufferEnd - kBdaKeyBuffer) / 2 - 1;

// Puts one key into the BIOS ring; a full ring drops it, as the BIOS does.
void PushKey(Machine& m, uint8_t ascii, uint8_t scan = 0);
// An extended key: reads as 0, then `scan`.
void PushExtendedKey(Machine& m, uint8_t scan);
int KeysInBuffer(const Machine& m);

// True when a key byte is waiting; collects what the host has first.
bool KeyPressed(Machine& m);
// Waits for a key byte without echo.
uint8_t ReadKey(Machine& m);
// Upper case for 'a'..'z' only.
uint8_t UpCase(uint8_t ch);
