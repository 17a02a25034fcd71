#include "host/terminal/terminal_keys.h"

#include "platform/cp437.h"
#include "platform/dos_keys.h"

namespace {

using State = KeyDecoder::State;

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
    {Form::Csi, 'A', Ext(kScanUp)},
    {Form::Csi, 'B', Ext(kScanDown)},
    {Form::Csi, 'C', Ext(kScanRight)},
    {Form::Csi, 'D', Ext(kScanLeft)},
    // The same in application cursor mode (xterm, VTE, rxvt).
    {Form::Ss3, 'A', Ext(kScanUp)},
    {Form::Ss3, 'B', Ext(kScanDown)},
    {Form::Ss3, 'C', Ext(kScanRight)},
    {Form::Ss3, 'D', Ext(kScanLeft)},
    // Home and End: xterm, VTE, konsole (also SyncTERM's Home); ESC O H / F
    // in application cursor mode.
    {Form::Csi, 'H', Ext(kScanHome)},
    {Form::Csi, 'F', Ext(kScanEnd)},
    {Form::Ss3, 'H', Ext(kScanHome)},
    {Form::Ss3, 'F', Ext(kScanEnd)},
    // SyncTERM and the other ANSI-BBS clients, after ANSI.SYS's cursor codes:
    // End ESC [ K, PgUp ESC [ V, PgDn ESC [ U, Insert ESC [ @. (Their Delete
    // is DEL, 127, and so reads as Backspace.)
    {Form::Csi, 'K', Ext(kScanEnd)},
    {Form::Csi, 'V', Ext(kScanPgUp)},
    {Form::Csi, 'U', Ext(kScanPgDn)},
    {Form::Csi, '@', Ext(kScanIns)},
    // F1..F4: the VT100 PF keys that xterm, VTE and SyncTERM send as ESC O P..S;
    // with a modifier xterm sends ESC [ 1;2P..S.
    {Form::Ss3, 'P', Ext(kScanF1)},
    {Form::Ss3, 'Q', Ext(kScanF2)},
    {Form::Ss3, 'R', Ext(kScanF3)},
    {Form::Ss3, 'S', Ext(kScanF4)},
    {Form::Csi, 'P', Ext(kScanF1)},
    {Form::Csi, 'Q', Ext(kScanF2)},
    {Form::Csi, 'R', Ext(kScanF3)},
    {Form::Csi, 'S', Ext(kScanF4)},
    // The Linux console's F1..F5: ESC [ [ A..E.
    {Form::LinuxFn, 'A', Ext(kScanF1)},
    {Form::LinuxFn, 'B', Ext(kScanF2)},
    {Form::LinuxFn, 'C', Ext(kScanF3)},
    {Form::LinuxFn, 'D', Ext(kScanF4)},
    {Form::LinuxFn, 'E', Ext(kScanF5)},
    // VT220 editing keys, sent by xterm, VTE, the Linux console, PuTTY, rxvt
    // and tmux: 1 Home, 2 Insert, 3 Delete, 4 End, 5 PgUp, 6 PgDn; rxvt's
    // Home and End are 7 and 8.
    {Form::Tilde, 1, Ext(kScanHome)},
    {Form::Tilde, 2, Ext(kScanIns)},
    {Form::Tilde, 3, Ext(kScanDel)},
    {Form::Tilde, 4, Ext(kScanEnd)},
    {Form::Tilde, 5, Ext(kScanPgUp)},
    {Form::Tilde, 6, Ext(kScanPgDn)},
    {Form::Tilde, 7, Ext(kScanHome)},
    {Form::Tilde, 8, Ext(kScanEnd)},
    // Function keys: 11..15 are F1..F5 for rxvt, PuTTY and old xterms; 15 is
    // F5 and 17..21, 23, 24 are F6..F12 everywhere.
    {Form::Tilde, 11, Ext(kScanF1)},
    {Form::Tilde, 12, Ext(kScanF2)},
    {Form::Tilde, 13, Ext(kScanF3)},
    {Form::Tilde, 14, Ext(kScanF4)},
    {Form::Tilde, 15, Ext(kScanF5)},
    {Form::Tilde, 17, Ext(kScanF6)},
    {Form::Tilde, 18, Ext(kScanF7)},
    {Form::Tilde, 19, Ext(kScanF8)},
    {Form::Tilde, 20, Ext(kScanF9)},
    {Form::Tilde, 21, Ext(kScanF10)},
    {Form::Tilde, 23, Ext(kScanF11)},
    {Form::Tilde, 24, Ext(kScanF12)},
    // Shift-Tab (xterm, VTE, PuTTY) is the BIOS's 0, 15.
    {Form::Csi, 'Z', Ext(kScanShiftTab)},
    // Keypad Enter in application keypad mode.
    {Form::Ss3, 'M', {DosKey::Kind::Char, kKeyEnter}},
};

void Reset(KeyDecoder& d, State state) {
  if (state != State::Utf8) d.utf8 = Utf8Reader{};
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

// A byte of a UTF-8 character, begun or going on; a byte that cannot go on
// with it (ASCII) is read on its own.
void Utf8Byte(KeyDecoder& d, uint8_t b, std::vector<DosKey>& out) {
  if (b < 0x80) {
    Reset(d, State::Ground);
    Ground(d, b, out);
    return;
  }
  int cp437 = Utf8ToCp437Step(d.utf8, b);
  if (cp437 > 0) Emit(out, static_cast<uint8_t>(cp437));
  Reset(d, cp437 == kUtf8More ? State::Utf8 : State::Ground);
}

void Ground(KeyDecoder& d, uint8_t b, std::vector<DosKey>& out) {
  bool after_cr = d.after_cr;
  d.after_cr = b == 13;
  switch (b) {
    case 0: return;  // alone it would read as the start of an extended key
    case 3: out.push_back({DosKey::Kind::Break, 0}); return;  // Ctrl-C is Ctrl-Break
    case 8:
    case 127: Emit(out, kKeyBackspace); return;
    case 10:
      if (!after_cr) Emit(out, kKeyEnter);
      return;
    case 13: Emit(out, kKeyEnter); return;
    case 27: Reset(d, State::Esc); return;
    default: break;
  }
  if (b < 0x80 || d.cp437)
    Emit(out, b);  // printable, or a Ctrl-letter, which DOS reads as 1..26 too
  else
    Utf8Byte(d, b, out);
}

}  // namespace

void KeyTick(KeyDecoder& d, uint64_t now_ns, std::vector<DosKey>& out) {
  if (now_ns < KeyDeadline(d)) return;
  if (d.state == State::Esc) Emit(out, kKeyEscape);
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
        Emit(out, kKeyEscape);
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
