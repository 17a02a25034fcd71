#include "host/terminal/terminal_input.h"

#include "platform/keyboard.h"

namespace {

// Decodes held bytes while the ring has room, and moves keys into it. A byte
// completes at most two keys (an Esc, then itself), so one may wait.
void Deliver(KeyIntake& in, Machine& m) {
  for (;;) {
    MoveKeysToRing(m, in.waiting);
    if (!in.waiting.empty() || KeyRoom(m) == 0 || in.held.empty()) return;
    HeldByte h = in.held.front();
    in.held.pop_front();
    KeyFeed(in.decoder, h.byte, h.at_ns, in.decoded);
    for (const DosKey& k : in.decoded) in.waiting.push_back(k);
    in.decoded.clear();
  }
}

bool Unread(const KeyIntake& in, const Machine& m) {
  return !in.held.empty() || !in.waiting.empty() || KeysInBuffer(m) > 0 ||
         m.keyboard.pending_scan >= 0 || KeyDeadline(in.decoder) != UINT64_MAX;
}

}  // namespace

// Bytes fed past the room (a host that read more than it was told) make it
// 0, never a wrapped count.
size_t IntakeRoom(const KeyIntake& in) {
  return in.ended || in.held.size() >= kHeldBytes ? 0 : kHeldBytes - in.held.size();
}

void IntakeFeed(KeyIntake& in, Machine& m, std::string_view bytes, uint64_t now_ns) {
  for (char b : bytes) {
    // Ctrl-C is Ctrl-Break wherever it falls, even inside a sequence.
    if (b == 3) Halt(255);
    in.held.push_back({static_cast<uint8_t>(b), now_ns});
  }
  Deliver(in, m);
}

void IntakeTick(KeyIntake& in, Machine& m, uint64_t now_ns) {
  Deliver(in, m);
  if (in.held.empty() && in.waiting.empty()) {
    // After the end no byte can finish a sequence: it is resolved now.
    KeyTick(in.decoder, in.ended ? UINT64_MAX : now_ns, in.decoded);
    for (const DosKey& k : in.decoded) in.waiting.push_back(k);
    in.decoded.clear();
    Deliver(in, m);
  }
}

void IntakeEnd(KeyIntake& in, Machine& m) {
  in.ended = true;
  if (!Unread(in, m)) Halt(255);
  IntakeTick(in, m, UINT64_MAX);
}

bool IntakeExhausted(const KeyIntake& in, const Machine& m) {
  return in.ended && in.held.empty() && in.waiting.empty() && KeysInBuffer(m) == 0 &&
         m.keyboard.pending_scan < 0;
}

uint64_t IntakeDeadline(const KeyIntake& in) {
  return in.held.empty() && in.waiting.empty() ? KeyDeadline(in.decoder) : UINT64_MAX;
}
