/*
 * Keeps typed keys as words in the emulated BIOS ring and hands them to the program byte by byte.
 * Keys go in at the tail, directly or from a queue that holds what the ring has no room for, and
 * ReadKey takes them out at the head. Both positions live in machine memory as offsets in segment
 * 0040h.
 */
#include "platform/keyboard.h"

#include "platform/clock.h"

namespace {

uint16_t Next(uint16_t offset) {
  // A key takes two bytes, and the slot after 003Ch is 001Eh again, since 003Eh is already past
  // the ring.
  offset += 2;
  return offset >= BdaPtr(kBdaKeyBufferEnd).offset ? BdaPtr(kBdaKeyBuffer).offset : offset;
}

constexpr FarPtr kHead = BdaPtr(kBdaKeyHead);
constexpr FarPtr kTail = BdaPtr(kBdaKeyTail);

uint16_t Head(const Machine& m) { return PeekWord(m, kHead); }
uint16_t Tail(const Machine& m) { return PeekWord(m, kTail); }

}  // namespace

void PushKey(Machine& m, uint8_t ascii, uint8_t scan) {
  uint16_t tail = Tail(m);
  if (Next(tail) == Head(m)) return;
  PokeWord(m, {0x0040, tail}, static_cast<uint16_t>(ascii | (scan << 8)));
  PokeWord(m, kTail, Next(tail));
}

void PushExtendedKey(Machine& m, uint8_t scan) { PushKey(m, 0, scan); }

void PushDosKey(Machine& m, DosKey k) {
  if (k.kind == DosKey::Kind::Char)
    PushKey(m, k.code);
  else if (k.kind == DosKey::Kind::Extended)
    PushExtendedKey(m, k.code);
}

int KeysInBuffer(const Machine& m) {
  // Negative once the tail has wrapped: head 003Ch and tail 001Eh give -15, and adding the sixteen
  // slots makes 1.
  int words = (Tail(m) - Head(m)) / 2;
  return words < 0 ? words + kKeyRingCapacity + 1 : words;
}

int KeyRoom(const Machine& m) { return kKeyRingCapacity - KeysInBuffer(m); }

void QueueKey(std::deque<DosKey>& queue, DosKey k) {
  if (k.kind == DosKey::Kind::Break) Halt(255);
  if (k.kind != DosKey::Kind::NoKey) queue.push_back(k);
}

void MoveKeysToRing(Machine& m, std::deque<DosKey>& queue) {
  // PushKey drops a key without telling, so room is checked before the key leaves the queue.
  while (!queue.empty() && KeyRoom(m) > 0) {
    PushDosKey(m, queue.front());
    queue.pop_front();
  }
}

bool KeyPressed(Machine& m) {
  if (m.keyboard.pending_scan >= 0 || KeysInBuffer(m) > 0) return true;
  if (m.host) m.host->Wait(m, ClockNow(m), true);
  return KeysInBuffer(m) > 0;
}

uint8_t ReadKey(Machine& m) {
  if (m.keyboard.pending_scan >= 0) {
    uint8_t scan = static_cast<uint8_t>(m.keyboard.pending_scan);
    m.keyboard.pending_scan = -1;
    return scan;
  }
  while (KeysInBuffer(m) == 0) {
    if (!m.host) Halt(255);
    m.host->Flush(m);
    m.host->Wait(m, UINT64_MAX, true);
  }
  uint16_t head = Head(m);
  uint16_t key = PeekWord(m, {0x0040, head});
  PokeWord(m, kHead, Next(head));
  uint8_t ascii = key & 0xFF;
  // The word 3B00h returns 0 now and leaves 3Bh for the next call.
  if (ascii == 0) m.keyboard.pending_scan = key >> 8;
  return ascii;
}

uint8_t UpCase(uint8_t ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; }
