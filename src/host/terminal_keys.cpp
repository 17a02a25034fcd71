#include "host/terminal_keys.h"

#include "platform/cp437.h"

namespace {

using State = KeyDecoder::State;

// Scan codes of the extended keys.
enum Scan : uint8_t {
  kShiftTab = 15,
  kF1 = 59, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
  kPgDn = 81, kIns = 82, kDel = 83,
  kF11 = 133, kF12 = 134,
};

// How a sequence is introduced: ESC [ (CSI), ESC O (SS3), ESC [ [ (Linux
// console function keys), or ESC [ number ~ (VT220 editing and function keys).
enum class Form : uint8_t { Csi, Ss3, LinuxFn, Tilde };

struct KeyForm {
  Form form;
  uint8_t final_or_number;  // the final byte; for Tilde the number before ~
  DosKey key;
};

constexpr DosKey Ext(uint8_t scan) { return {DosKey::Kind::Extended, scan}; }

// Every key sequence we know, by the terminals that send it. Modifier
// parameters (xterm's ESC [ 1;5A for Ctrl-Up) are ignored: the key is the key.
constexpr KeyForm kKeyForms[] = {
    // Cursor keys: xterm, VTE, konsole, PuTTY, libvterm, the Linux console,
    // tmux and screen, and the ANSI-BBS clients (SyncTERM, NetRunner).
    {Form::Csi, 'A', Ext(kUp)}, {Form::Csi, 'B', Ext(kDown)},
    {Form::Csi, 'C', Ext(kRight)}, {Form::Csi, 'D', Ext(kLeft)},
    // The same in application cursor mode (xterm, VTE, rxvt).
    {Form::Ss3, 'A', Ext(kUp)}, {Form::Ss3, 'B', Ext(kDown)},
    {Form::Ss3, 'C', Ext(kRight)}, {Form::Ss3, 'D', Ext(kLeft)},
    // Home and End: xterm, VTE, konsole (also SyncTERM's Home); ESC O H / F
    // in application cursor mode.
    {Form::Csi, 'H', Ext(kHome)}, {Form::Csi, 'F', Ext(kEnd)},
    {Form::Ss3, 'H', Ext(kHome)}, {Form::Ss3, 'F', Ext(kEnd)},
    // SyncTERM and the other ANSI-BBS clients, after ANSI.SYS's cursor codes:
    // End ESC [ K, PgUp ESC [ V, PgDn ESC [ U, Insert ESC [ @. (Their Delete
    // is DEL, 127, and so reads as Backspace.)
    {Form::Csi, 'K', Ext(kEnd)}, {Form::Csi, 'V', Ext(kPgUp)},
    {Form::Csi, 'U', Ext(kPgDn)}, {Form::Csi, '@', Ext(kIns)},
    // F1..F4: the VT100 PF keys that xterm, VTE and SyncTERM send as ESC O P..S;
    // with a modifier xterm sends ESC [ 1;2P..S.
    {Form::Ss3, 'P', Ext(kF1)}, {Form::Ss3, 'Q', Ext(kF2)},
    {Form::Ss3, 'R', Ext(kF3)}, {Form::Ss3, 'S', Ext(kF4)},
    {Form::Csi, 'P', Ext(kF1)}, {Form::Csi, 'Q', Ext(kF2)},
    {Form::Csi, 'R', Ext(kF3)}, {Form::Csi, 'S', Ext(kF4)},
    // The Linux console's F1..F5: ESC [ [ A..E.
    {Form::LinuxFn, 'A', Ext(kF1)}, {Form::LinuxFn, 'B', Ext(kF2)},
    {Form::LinuxFn, 'C', Ext(kF3)}, {Form::LinuxFn, 'D', Ext(kF4)},
    {Form::LinuxFn, 'E', Ext(kF5)},
    // VT220 editing keys, sent by xterm, VTE, the Linux console, PuTTY, rxvt
    // and tmux: 1 Home, 2 Insert, 3 Delete, 4 End, 5 PgUp, 6 PgDn; rxvt's
    // Home and End are 7 and 8.
    {Form::Tilde, 1, Ext(kHome)}, {Form::Tilde, 2, Ext(kIns)}, {Form::Tilde, 3, Ext(kDel)},
    {Form::Tilde, 4, Ext(kEnd)}, {Form::Tilde, 5, Ext(kPgUp)}, {Form::Tilde, 6, Ext(kPgDn)},
    {Form::Tilde, 7, Ext(kHome)}, {Form::Tilde, 8, Ext(kEnd)},
    // Function keys: 11..15 are F1..F5 for rxvt, PuTTY and old xterms; 15 is
    // F5 and 17..21, 23, 24 are F6..F12 everywhere.
    {Form::Tilde, 11, Ext(kF1)}, {Form::Tilde, 12, Ext(kF2)}, {Form::Tilde, 13, Ext(kF3)},
    {Form::Tilde, 14, Ext(kF4)}, {Form::Tilde, 15, Ext(kF5)}, {Form::Tilde, 17, Ext(kF6)},
    {Form::Tilde, 18, Ext(kF7)}, {Form::Tilde, 19, Ext(kF8)}, {Form::Tilde, 20, Ext(kF9)},
    {Form::Tilde, 21, Ext(kF10)}, {Form::Tilde, 23, Ext(kF11)}, {Form::Tilde, 24, Ext(kF12)},
    // Shift-Tab (xterm, VTE, PuTTY) is the BIOS's 0, 15.
    {Form::Csi, 'Z', Ext(kShiftTab)},
    // Keypad Enter in application keypad mode.
    {Form::Ss3, 'M', {DosKey::Kind::Char, 13}},
};

void Reset(KeyDecoder& d, State state) {
  d.state = state;
  d.number = 0;
  d.number_done = false;
  d.odd = false;
  d.length = 0;
}

void Emit(std::vector<DosKey>& out, uint8_t code) { out.push_back({DosKey::Kind::Char, code}); }

void Finish(KeyDecoder& d, Form form, uint8_t final_byte, std::vector<DosKey>& out) {
  if (!d.odd) {
    uint32_t wanted = final_byte;
    if (final_byte == '~') {
      form = Form::Tilde;
      wanted = d.number;
    }
    for (const KeyForm& k : kKeyForms) {
      if (k.form == form && k.final_or_number == wanted) {
        out.push_back(k.key);
        break;
      }
    }
  }
  Reset(d, State::Ground);
}

// A byte of a CSI or SS3 sequence: parameters, intermediates, final byte.
// Returns false when the byte cannot belong to the sequence.
bool SequenceByte(KeyDecoder& d, Form form, uint8_t b, std::vector<DosKey>& out) {
  if (++d.length > 32) d.odd = true;  // too long for a key; still swallowed whole
  if (b >= '0' && b <= '9') {
    if (!d.number_done) d.number = d.number < 1000 ? d.number * 10 + (b - '0') : 1000;
    return true;
  }
  if (b == ';' || b == ':') {
    d.number_done = true;
    return true;
  }
  if (b >= 0x3C && b <= 0x3F) {  // private parameters: mouse and other reports
    d.odd = true;
    return true;
  }
  if (b >= 0x20 && b <= 0x2F) {  // intermediates: no key has them
    d.odd = true;
    return true;
  }
  if (b >= 0x40 && b <= 0x7E) {
    Finish(d, form, b, out);
    return true;
  }
  return false;
}

void Ground(KeyDecoder& d, uint8_t b, std::vector<DosKey>& out);

void Utf8Byte(KeyDecoder& d, uint8_t b, std::vector<DosKey>& out) {
  if ((b & 0xC0) != 0x80) {  // the character was cut short: drop it
    Reset(d, State::Ground);
    Ground(d, b, out);
    return;
  }
  d.code_point = (d.code_point << 6) | (b & 0x3F);
  if (--d.continuation_left > 0) return;
  Reset(d, State::Ground);
  if (d.code_point < d.smallest || (d.code_point >= 0xD800 && d.code_point < 0xE000)) return;
  int cp437 = Cp437FromUnicode(d.code_point);
  if (cp437 > 0) Emit(out, static_cast<uint8_t>(cp437));
}

void Utf8Lead(KeyDecoder& d, uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) {
    d.code_point = b & 0x1F;
    d.continuation_left = 1;
    d.smallest = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    d.code_point = b & 0x0F;
    d.continuation_left = 2;
    d.smallest = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    d.code_point = b & 0x07;
    d.continuation_left = 3;
    d.smallest = 0x10000;
  } else {
    return;  // a stray continuation byte or a byte UTF-8 never uses
  }
  Reset(d, State::Utf8);
}

void Ground(KeyDecoder& d, uint8_t b, std::vector<DosKey>& out) {
  bool after_cr = d.after_cr;
  d.after_cr = b == 13;
  switch (b) {
    case 0: return;  // alone it would read as the start of an extended key
    case 3: out.push_back({DosKey::Kind::Break, 0}); return;  // Ctrl-C is Ctrl-Break
    case 8:
    case 127: Emit(out, 8); return;
    case 10:
      if (!after_cr) Emit(out, 13);
      return;
    case 13: Emit(out, 13); return;
    case 27: Reset(d, State::Esc); return;
    default: break;
  }
  if (b < 0x80 || d.cp437)
    Emit(out, b);  // printable, or a Ctrl-letter, which DOS reads as 1..26 too
  else
    Utf8Lead(d, b);
}

}  // namespace

void KeyTick(KeyDecoder& d, uint64_t now_ns, std::vector<DosKey>& out) {
  if (now_ns < KeyDeadline(d)) return;
  if (d.state == State::Esc) Emit(out, 27);
  Reset(d, State::Ground);
}

uint64_t KeyDeadline(const KeyDecoder& d) {
  return d.state == State::Ground ? UINT64_MAX : d.last_byte_ns + kKeySequenceTimeoutNs;
}

void KeyFeed(KeyDecoder& d, uint8_t b, uint64_t now_ns, std::vector<DosKey>& out) {
  KeyTick(d, now_ns, out);
  d.last_byte_ns = now_ns;
  switch (d.state) {
    case State::Ground: Ground(d, b, out); return;
    case State::Utf8: Utf8Byte(d, b, out); return;
    case State::Esc:
      if (b == '[') {
        Reset(d, State::Csi);
      } else if (b == 'O') {
        Reset(d, State::Ss3);
      } else {
        // The Esc was a key of its own, typed just before this byte.
        Emit(out, 27);
        Reset(d, State::Ground);
        Ground(d, b, out);
      }
      return;
    case State::Csi:
      if (b == '[' && d.length == 0) {
        Reset(d, State::LinuxFn);
        return;
      }
      break;
    case State::LinuxFn:
      if (b >= 0x40 && b <= 0x7E) {
        Finish(d, Form::LinuxFn, b, out);
        return;
      }
      break;
    case State::Ss3: break;
  }
  if (d.state == State::Csi || d.state == State::Ss3) {
    if (SequenceByte(d, d.state == State::Csi ? Form::Csi : Form::Ss3, b, out)) return;
  }
  // A byte that cannot continue the sequence: the sequence is dropped and the
  // byte read on its own (an Esc starts a new sequence).
  Reset(d, State::Ground);
  Ground(d, b, out);
}
