// Turns the bytes a terminal sends into DOS key bytes. No I/O: the host feeds
// each byte with the time it came and ticks the decoder when time passed, so
// a lone Esc can be told from the start of a key sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cp437.h"
#include "platform/keyboard.h"

// How long an unfinished sequence may wait for its next byte: a lone Esc is
// the Esc key, a cut-off sequence is dropped.
inline constexpr uint64_t kKeySequenceTimeoutNs = 50'000'000;

struct KeyDecoder {
  bool cp437 = false;  // the terminal sends CP437 bytes, not UTF-8
  enum class State : uint8_t { Ground, Esc, Csi, Ss3, LinuxFn, Utf8 } state = State::Ground;
  uint64_t last_byte_ns = 0;
  bool after_cr = false;  // CR LF is one Enter
  // Escape sequence: the first parameter and whether it matches no key form.
  uint32_t number = 0;
  bool number_done = false;
  bool odd = false;
  int length = 0;
  Utf8Reader utf8;  // the UTF-8 character under way
};

// Decodes one byte that arrived at `now_ns`; appends the keys it completes.
void KeyFeed(KeyDecoder& d, uint8_t byte, uint64_t now_ns, std::vector<DosKey>& out);
// Resolves a sequence that has waited long enough by `now_ns`.
void KeyTick(KeyDecoder& d, uint64_t now_ns, std::vector<DosKey>& out);
// When KeyTick will next have something to resolve; UINT64_MAX for never.
uint64_t KeyDeadline(const KeyDecoder& d);
