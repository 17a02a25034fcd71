// The headless host: a virtual clock, key bytes scripted at given times or at
// given displayed frames, and a count of what the program showed. Tests read
// text memory, the frame buffer, the DAC and the interrupt log straight from
// the Machine.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/machine.h"

struct ScriptedKey {
  uint64_t at_ns = 0;     // delivered once machine time reaches this ...
  uint64_t at_frame = 0;  // ... or once this many frames were shown
  bool by_frame = false;
  DosKey key;
};

struct HeadlessHost : HostPort {
  std::deque<ScriptedKey> keys;
  std::function<void(Machine&)> on_frame;  // called for every displayed frame
  uint64_t frames_shown = 0;
  uint64_t flushes = 0;

  void Flush(Machine&) override { ++flushes; }
  void ShowFrame(Machine& m) override;
  // Looking for a key (a read or a test) with no scripted key left is the
  // end of input: Halt(255).
  void Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) override;
};

// Puts the machine on a virtual clock at time 0 (time of day `tod_ns`) and
// connects it to `host`.
void HeadlessAttach(Machine& m, HeadlessHost& host, uint64_t tod_ns = 0);

// Scripts DOS key bytes, all due at `at_ns`: a 0 byte and the byte after it
// make one extended key.
void ScriptKeys(HeadlessHost& host, std::string_view bytes, uint64_t at_ns = 0);
// The same, due when `frame` frames have been shown.
void ScriptKeysAtFrame(HeadlessHost& host, std::string_view bytes, uint64_t frame);
// Delivers, in script order, every key that is due and finds room in the
// ring (for a host that takes its script from here).
void DeliverDue(Machine& m, HeadlessHost& host);
