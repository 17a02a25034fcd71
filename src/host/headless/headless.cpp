#include "host/headless/headless.h"

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

void Script(HeadlessHost& host, std::string_view bytes, ScriptedKey k) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte != 0) {
      k.key = {DosKey::Kind::Char, byte};
    } else {
      uint8_t scan = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[++i]) : 0;
      k.key = {DosKey::Kind::Extended, scan};
    }
    host.keys.push_back(k);
  }
}

}  // namespace

// The rest stay scripted, as a typist waits for a program that is busy,
// instead of being lost to a full ring.
void DeliverDue(Machine& m, HeadlessHost& h) {
  while (!h.keys.empty() && KeyRoom(m) > 0) {
    const ScriptedKey& k = h.keys.front();
    bool due = k.by_frame ? h.frames_shown >= k.at_frame : ClockNow(m) >= k.at_ns;
    if (!due) return;
    PushDosKey(m, k.key);
    h.keys.pop_front();
  }
}

void HeadlessHost::ShowFrame(Machine& m) {
  ++frames_shown;
  if (on_frame) on_frame(m);
  DeliverDue(m, *this);
}

void HeadlessHost::Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) {
  DeliverDue(m, *this);
  if (wake_on_key && KeysInBuffer(m) > 0) return;
  // Looking for a key once the script has run out is the end of input, as
  // on a terminal whose caller has gone; a polling program halts too.
  if (wake_on_key && keys.empty()) Halt(255);
  if (deadline_ns <= ClockNow(m)) return;
  bool next_by_time = !keys.empty() && !keys.front().by_frame;
  if (wake_on_key && next_by_time && keys.front().at_ns < deadline_ns) {
    ClockAdvanceTo(m, keys.front().at_ns);
    DeliverDue(m, *this);
    return;
  }
  ClockAdvanceTo(m, deadline_ns);
  DeliverDue(m, *this);
}

void HeadlessAttach(Machine& m, HeadlessHost& host, uint64_t tod_ns) {
  ClockStartVirtual(m, tod_ns);
  m.host = &host;
}

void ScriptKeys(HeadlessHost& host, std::string_view bytes, uint64_t at_ns) {
  ScriptedKey k;
  k.at_ns = at_ns;
  Script(host, bytes, k);
}

void ScriptKeysAtFrame(HeadlessHost& host, std::string_view bytes, uint64_t frame) {
  ScriptedKey k;
  k.by_frame = true;
  k.at_frame = frame;
  Script(host, bytes, k);
}
