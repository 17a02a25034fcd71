/*
 * Checks how terminal input bytes become DOS keys, and how much room the intake reports for more
 * bytes. Most tests feed a decoder bytes stamped with made-up nanosecond times, so the timeout
 * rules run without sleeping. The table-driven cases go through one helper that feeds, lets the
 * timeout pass and returns the keys, which are then compared as text. The timing tests call feed
 * and tick themselves, with times that never go backwards. A random run then checks properties
 * that hold for arbitrary bytes, and the last test uses a machine's key ring together with the
 * intake.
 */
#include "host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/terminal/terminal_input.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

// Nanoseconds in a millisecond, the unit of the times passed to the decoder here.
constexpr uint64_t kMs = 1'000'000;

DosKey Ch(uint8_t c) { return {DosKey::Kind::Char, c}; }
DosKey Ext(uint8_t scan) { return {DosKey::Kind::Extended, scan}; }
// Ctrl-C is expected as this kind of key, not as character 3, so a test can tell a break from
// typed data.
const DosKey kBreak{DosKey::Kind::Break, 0};

// Gives keys a readable form so that a failed comparison shows both lists. Extended keys carry a
// leading 0, as DOS programs read them: Ext(72) then Ch(155) becomes "[0,72][155]". A break prints
// without its code, so comparisons through this text don't check that code.
std::string Show(const std::vector<DosKey>& keys) {
  std::string s;
  for (const DosKey& k : keys) {
    if (k.kind == DosKey::Kind::Break)
      s += "[break]";
    else if (k.kind == DosKey::Kind::Extended)
      s += "[0," + std::to_string(k.code) + "]";
    else
      s += "[" + std::to_string(k.code) + "]";
  }
  return s;
}

// Feeds all bytes at once (1 us apart), then lets the sequence time out.
std::vector<DosKey> Decode(std::string_view bytes, bool cp437 = false) {
  KeyDecoder d;
  d.cp437 = cp437;
  std::vector<DosKey> out;
  uint64_t t = 1000 * kMs;
  // The time advances inside the call, so after the loop t is the time of the last byte and the
  // tick below lands exactly one timeout after it.
  for (char c : bytes) KeyFeed(d, static_cast<uint8_t>(c), t += 1000, out);
  KeyTick(d, t + kKeySequenceTimeoutNs, out);
  // UINT64_MAX means no deadline is pending. The check is non-fatal, so the keys are still
  // returned and the caller's comparison reports as well.
  EXPECT_EQ(KeyDeadline(d), UINT64_MAX) << "the decoder is left waiting";
  return out;
}

// The bytes are a std::string, not a C string, because an input may contain a NUL and its length
// must survive.
struct KeyCase {
  const char* terminal;
  std::string bytes;
  std::vector<DosKey> keys;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a failing
// parameter instead of a raw dump of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.terminal; }

class KeySequences : public testing::TestWithParam<KeyCase> {};

TEST_P(KeySequences, DecodeToDosKeys) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(Show(Decode(c.bytes)), Show(c.keys)) << c.terminal;
}

const std::string E = "\x1b";

// Many cases end in a plain letter to show where decoding resumes: in "[1 qq" the first q ends the
// unknown sequence and the second is typed. An over-long parameter drops the whole sequence, final
// A included, rather than giving Up, and a huge number must not wrap round to a known key. A new
// Esc inside a sequence discards the old one and starts afresh, so "[1" cut by "[B" gives Down
// alone. The NUL case passes an explicit length because a string built from the bare literal would
// stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    EveryTerminalFamily, KeySequences,
    testing::Values(
        // xterm, VTE, konsole, libvterm: normal cursor mode
        KeyCase{"xterm Up", E + "[A", {Ext(72)}}, KeyCase{"xterm Down", E + "[B", {Ext(80)}},
        KeyCase{"xterm Right", E + "[C", {Ext(77)}}, KeyCase{"xterm Left", E + "[D", {Ext(75)}},
        KeyCase{"xterm Home", E + "[H", {Ext(71)}}, KeyCase{"xterm End", E + "[F", {Ext(79)}},
        // application cursor mode
        KeyCase{"SS3 Up", E + "OA", {Ext(72)}}, KeyCase{"SS3 Down", E + "OB", {Ext(80)}},
        KeyCase{"SS3 Right", E + "OC", {Ext(77)}}, KeyCase{"SS3 Left", E + "OD", {Ext(75)}},
        KeyCase{"SS3 Home", E + "OH", {Ext(71)}}, KeyCase{"SS3 End", E + "OF", {Ext(79)}},
        // modifiers are ignored
        KeyCase{"xterm Ctrl-Up", E + "[1;5A", {Ext(72)}},
        KeyCase{"xterm Shift-End", E + "[1;2F", {Ext(79)}},
        KeyCase{"xterm Ctrl-Delete", E + "[3;5~", {Ext(83)}},
        KeyCase{"xterm Shift-F5", E + "[15;2~", {Ext(63)}},
        KeyCase{"xterm Ctrl-F1", E + "[1;5P", {Ext(59)}},
        // VT220 editing keys
        KeyCase{"VT220 Home", E + "[1~", {Ext(71)}}, KeyCase{"VT220 Insert", E + "[2~", {Ext(82)}},
        KeyCase{"VT220 Delete", E + "[3~", {Ext(83)}}, KeyCase{"VT220 End", E + "[4~", {Ext(79)}},
        KeyCase{"VT220 PgUp", E + "[5~", {Ext(73)}}, KeyCase{"VT220 PgDn", E + "[6~", {Ext(81)}},
        KeyCase{"rxvt Home", E + "[7~", {Ext(71)}}, KeyCase{"rxvt End", E + "[8~", {Ext(79)}},
        // function keys
        KeyCase{"xterm F1", E + "OP", {Ext(59)}}, KeyCase{"xterm F2", E + "OQ", {Ext(60)}},
        KeyCase{"xterm F3", E + "OR", {Ext(61)}}, KeyCase{"xterm F4", E + "OS", {Ext(62)}},
        KeyCase{"rxvt F1", E + "[11~", {Ext(59)}}, KeyCase{"rxvt F2", E + "[12~", {Ext(60)}},
        KeyCase{"rxvt F3", E + "[13~", {Ext(61)}}, KeyCase{"rxvt F4", E + "[14~", {Ext(62)}},
        KeyCase{"F5", E + "[15~", {Ext(63)}}, KeyCase{"F6", E + "[17~", {Ext(64)}},
        KeyCase{"F7", E + "[18~", {Ext(65)}}, KeyCase{"F8", E + "[19~", {Ext(66)}},
        KeyCase{"F9", E + "[20~", {Ext(67)}}, KeyCase{"F10", E + "[21~", {Ext(68)}},
        KeyCase{"F11", E + "[23~", {Ext(133)}}, KeyCase{"F12", E + "[24~", {Ext(134)}},
        // the Linux console
        KeyCase{"linux F1", E + "[[A", {Ext(59)}}, KeyCase{"linux F2", E + "[[B", {Ext(60)}},
        KeyCase{"linux F3", E + "[[C", {Ext(61)}}, KeyCase{"linux F4", E + "[[D", {Ext(62)}},
        KeyCase{"linux F5", E + "[[E", {Ext(63)}},
        // SyncTERM and other ANSI-BBS clients
        KeyCase{"SyncTERM Home", E + "[H", {Ext(71)}}, KeyCase{"SyncTERM End", E + "[K", {Ext(79)}},
        KeyCase{"SyncTERM PgUp", E + "[V", {Ext(73)}},
        KeyCase{"SyncTERM PgDn", E + "[U", {Ext(81)}},
        KeyCase{"SyncTERM Insert", E + "[@", {Ext(82)}}, KeyCase{"Shift-Tab", E + "[Z", {Ext(15)}},
        KeyCase{"keypad Enter", E + "OM", {Ch(13)}},
        // plain bytes
        KeyCase{"Backspace DEL", "\x7f", {Ch(8)}}, KeyCase{"Backspace BS", "\b", {Ch(8)}},
        KeyCase{"Enter CR", "\r", {Ch(13)}}, KeyCase{"Enter LF", "\n", {Ch(13)}},
        KeyCase{"Enter CR LF is one key", "\r\n", {Ch(13)}},
        KeyCase{"two Enters", "\r\r", {Ch(13), Ch(13)}},
        KeyCase{"LF LF is two Enters", "\n\n", {Ch(13), Ch(13)}}, KeyCase{"Tab", "\t", {Ch(9)}},
        KeyCase{"Ctrl-C breaks", "\x03", {kBreak}},
        KeyCase{"NUL is dropped", std::string("a\0b", 3), {Ch('a'), Ch('b')}},
        KeyCase{"Ctrl-A and Ctrl-Z as DOS reads them", "\x01\x1a", {Ch(1), Ch(26)}},
        KeyCase{"printable ASCII", "Az ~", {Ch('A'), Ch('z'), Ch(' '), Ch('~')}},
        // unknown sequences vanish whole, and what follows still decodes
        KeyCase{"bracketed paste marks", E + "[200~x" + E + "[201~", {Ch('x')}},
        KeyCase{"unused tilde number", E + "[99~z", {Ch('z')}},
        KeyCase{"mouse report", E + "[<0;12;5Mq", {Ch('q')}},
        KeyCase{"focus in", E + "[Iq", {Ch('q')}},
        KeyCase{"intermediate byte", E + "[1 qq", {Ch('q')}},
        KeyCase{"unknown SS3", E + "Ozq", {Ch('q')}},
        KeyCase{"unknown Linux form", E + "[[Zq", {Ch('q')}},
        KeyCase{"very long parameters", E + "[" + std::string(200, '1') + "Aq", {Ch('q')}},
        KeyCase{"huge number", E + "[99999999999999999999~q", {Ch('q')}},
        // Esc
        KeyCase{"lone Esc", E, {Ch(27)}}, KeyCase{"Esc then a letter", E + "x", {Ch(27), Ch('x')}},
        KeyCase{"Esc Esc", E + E, {Ch(27), Ch(27)}},
        KeyCase{"Esc then a sequence", E + E + "[A", {Ch(27), Ext(72)}},
        KeyCase{"Esc then Enter", E + "\r", {Ch(27), Ch(13)}},
        // cut-off sequences are dropped; the byte that cut them is read
        KeyCase{"CSI cut by Enter", E + "[1;\r", {Ch(13)}},
        KeyCase{"CSI cut by a new sequence", E + "[1" + E + "[B", {Ext(80)}},
        KeyCase{"CSI cut by Ctrl-C", E + "[2\x03", {kBreak}},
        KeyCase{"SS3 cut by DEL", E + "O\x7f", {Ch(8)}}, KeyCase{"CSI at the end", E + "[", {}},
        KeyCase{"SS3 at the end", E + "O", {}}, KeyCase{"parameters at the end", E + "[1;5", {}},
        KeyCase{"Linux form at the end", E + "[[", {}}));

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::vector<DosKey> keys;
};
class Utf8Input : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Input, DecodesToCp437) {
  EXPECT_EQ(Show(Decode(GetParam().bytes)), Show(GetParam().keys)) << GetParam().name;
}

// A character drawn in the control range keeps its code: the note gives 13, the same as Enter, and
// the house gives 127, although the raw byte 127 means Backspace. U+009B must not open a sequence,
// or the q after it would be swallowed. C0 AF and E0 80 AF would both come out as a slash if
// overlong forms were accepted. The literal glyphs need the source and the execution character set
// to be UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Characters, Utf8Input,
    testing::Values(Utf8Case{"two-byte letters", "ñé", {Ch(164), Ch(130)}},
                    Utf8Case{"three-byte block graphics", "░█", {Ch(176), Ch(219)}},
                    Utf8Case{"pictures of the control range", "☺♪", {Ch(1), Ch(13)}},
                    Utf8Case{"house is 127", "⌂", {Ch(127)}},
                    Utf8Case{"no-break space", "\u00a0", {Ch(255)}},
                    Utf8Case{"outside code page 437", "€x😀y", {Ch('x'), Ch('y')}},
                    Utf8Case{"C1 control", "\xc2\x9bq", {Ch('q')}},
                    Utf8Case{"stray continuation", "\x80\xbfq", {Ch('q')}},
                    Utf8Case{"lead cut by ASCII", "\xc3q", {Ch('q')}},
                    Utf8Case{"three-byte cut after two", "\xe2\x96q", {Ch('q')}},
                    Utf8Case{"lead cut by Esc sequence", "\xe2" + E + "[A", {Ext(72)}},
                    Utf8Case{"overlong slash", "\xc0\xafq", {Ch('q')}},
                    Utf8Case{"overlong three-byte", "\xe0\x80\xafq", {Ch('q')}},
                    Utf8Case{"surrogate", "\xed\xa0\x80q", {Ch('q')}},
                    Utf8Case{"beyond Unicode", "\xf5\x80\x80\x80q", {Ch('q')}},
                    Utf8Case{"lead at the end", "\xe2\x96", {}}));

TEST(Cp437Input, RawBytesAreTakenAsTheyAre) {
  std::string all;
  // Starts at 32 because lower bytes include Esc, Enter and Ctrl-C, which don't map one to one.
  // The counter is an int since a uint8_t could never reach 256.
  for (int b = 32; b < 256; ++b) all += static_cast<char>(b);
  std::vector<DosKey> keys = Decode(all, true);
  // Fatal, because the loop below pairs keys and bytes by index; one dropped or extra key would
  // shift the rest.
  ASSERT_EQ(keys.size(), all.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(all[i]);
    EXPECT_EQ(keys[i], Ch(b == 127 ? 8 : b)) << "byte " << int(b);
  }
}

TEST(Cp437Input, SequencesStillDecode) {
  // With cp437 set, byte 0x9B is the character 155 and not a one-byte sequence start, even between
  // two real sequences.
  EXPECT_EQ(Show(Decode(E + "[A\x9b" + E + "[V", true)), Show({Ext(72), Ch(155), Ext(73)}));
}

// A lone Esc is the Esc key only once the sequence timeout has passed; a
// sequence whose bytes come quickly is one key.
TEST(EscTiming, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  std::vector<DosKey> out;
  KeyFeed(d, 27, 100 * kMs, out);
  EXPECT_EQ(KeyDeadline(d), 100 * kMs + kKeySequenceTimeoutNs);
  // One millisecond before the deadline nothing may come out; at 150 ms, the deadline itself, the
  // key is due. Together the two ticks hold the timeout to 50 ms at this resolution.
  KeyTick(d, 149 * kMs, out);
  EXPECT_TRUE(out.empty());
  KeyTick(d, 150 * kMs, out);
  EXPECT_EQ(Show(out), Show({Ch(27)}));
  EXPECT_EQ(KeyDeadline(d), UINT64_MAX);
}

// The gaps are 40 ms each but the whole sequence takes 120 ms, so it would break up if the
// deadline were fixed at the Esc. No tick is needed: the final '~' completes the key.
TEST(EscTiming, BytesWithinTheTimeoutMakeOneKey) {
  KeyDecoder d;
  std::vector<DosKey> out;
  KeyFeed(d, 27, 0, out);
  KeyFeed(d, '[', 40 * kMs, out);
  KeyFeed(d, '2', 80 * kMs, out);  // the timeout counts from the last byte
  KeyFeed(d, '~', 120 * kMs, out);
  EXPECT_EQ(Show(out), Show({Ext(82)}));
}

// No tick is called here, so the feed itself must notice that the deadline has passed and deliver
// the Esc before it reads the '['.
TEST(EscTiming, ByteAfterTheTimeoutIsAKeyOfItsOwn) {
  KeyDecoder d;
  std::vector<DosKey> out;
  KeyFeed(d, 27, 0, out);
  KeyFeed(d, '[', 60 * kMs, out);  // Esc, then a typed '['
  KeyFeed(d, 'A', 61 * kMs, out);
  EXPECT_EQ(Show(out), Show({Ch(27), Ch('['), Ch('A')}));
}

TEST(EscTiming, CutOffSequenceIsDroppedAtTheTimeout) {
  KeyDecoder d;
  std::vector<DosKey> out;
  // All four bytes share time 0, so the deadline is exactly one timeout later. Unlike a lone Esc,
  // the partial sequence yields no key. Had its state survived the tick, the '5' and 'A' below
  // would have completed Ctrl-Up.
  for (char c : E + "[1;") KeyFeed(d, static_cast<uint8_t>(c), 0, out);
  KeyTick(d, kKeySequenceTimeoutNs, out);
  KeyFeed(d, '5', kKeySequenceTimeoutNs + kMs, out);
  KeyFeed(d, 'A', kKeySequenceTimeoutNs + 2 * kMs, out);
  EXPECT_EQ(Show(out), Show({Ch('5'), Ch('A')}));
}

// In quick succession E2 96 91 is a light shade block, character 176. Here the lead byte has
// expired, so the two continuation bytes belong to nothing and vanish, and only the q remains.
TEST(EscTiming, CutUtf8CharacterIsDroppedAtTheTimeout) {
  KeyDecoder d;
  std::vector<DosKey> out;
  KeyFeed(d, 0xE2, 0, out);
  KeyFeed(d, 0x96, 60 * kMs, out);  // too late: a stray continuation byte
  KeyFeed(d, 0x91, 61 * kMs, out);
  KeyFeed(d, 'q', 62 * kMs, out);
  EXPECT_EQ(Show(out), Show({Ch('q')}));
}

// Says whether the decoder may produce this key. The scan codes are those the tables above expect,
// so a newly supported key must be added here too. A character of 0 is refused because DOS
// programs read a 0 as the prefix of an extended key.
bool IsValidKey(const DosKey& k) {
  static const std::vector<int> kScans = {15, 59, 60, 61, 62, 63, 64, 65, 66, 67,  68, 71,
                                          72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
  switch (k.kind) {
    case DosKey::Kind::Break: return k.code == 0;
    case DosKey::Kind::Extended:
      return std::find(kScans.begin(), kScans.end(), k.code) != kScans.end();
    case DosKey::Kind::Char: return k.code != 0;
    case DosKey::Kind::NoKey: return false;  // the decoder makes keys only
  }
  return false;
}

// Random streams, biased towards the bytes that start and continue
// sequences, with gaps around the timeout: every key is a valid DOS key and
// the decoder always settles.
TEST(KeyFuzz, RandomStreamsGiveOnlyValidKeys) {
  for (bool cp437 : {false, true}) {
    // Fixed seeds make each run repeat the same stream, so a failure can be reproduced.
    std::mt19937 rng(cp437 ? 437 : 8);
    const std::string interesting =
        E + "[O;~0123456789ABCDHFPKUVZ@\r\n\x7f\b\x03\xc3\xe2\x96\x80\xbf";
    KeyDecoder d;
    d.cp437 = cp437;
    std::vector<DosKey> out;
    uint64_t t = 0;
    size_t breaks = 0, total = 0;
    for (int i = 0; i < 200000; ++i) {
      uint8_t b = rng() % 2 ? static_cast<uint8_t>(interesting[rng() % interesting.size()])
                            : static_cast<uint8_t>(rng());
      // One gap in eight is drawn from up to twice the timeout, so about half of those expire a
      // pending sequence; the others stay under a millisecond and keep it alive.
      t += rng() % 8 == 0 ? rng() % (2 * kKeySequenceTimeoutNs) : rng() % kMs;
      KeyFeed(d, b, t, out);
      // The tick moves t itself, so the next byte can't be stamped earlier than the tick.
      if (rng() % 16 == 0) KeyTick(d, t += rng() % (2 * kKeySequenceTimeoutNs), out);
      for (const DosKey& k : out) {
        ASSERT_TRUE(IsValidKey(k)) << Show({k});
        if (k.kind == DosKey::Kind::Break) ++breaks;
      }
      total += out.size();
      out.clear();
    }
    KeyTick(d, t + kKeySequenceTimeoutNs, out);
    EXPECT_EQ(KeyDeadline(d), UINT64_MAX);
    // Some keys other than breaks must have come out; otherwise the validity check could pass with
    // little or nothing to look at.
    EXPECT_GT(total, breaks);
  }
}

// The room the host may read into: what the intake holds less what waits,
// 0 once full or past full (a host that fed more than it was told), never a
// count wrapped around.
TEST(IntakeRoom, ShrinksToZeroAndStaysThere) {
  Machine m;
  MachineReset(m, 0x03);
  const size_t fed[] = {0, 100, kHeldBytes - 16, kHeldBytes, kHeldBytes + 1, 2 * kHeldBytes};
  for (size_t n : fed) {
    // The intake is new on each pass but the machine is shared, so the ring is emptied at the end
    // of the pass; leftover keys would make the next feed hold more than n - 15 bytes.
    KeyIntake in;
    IntakeFeed(in, m, std::string(n, 'a'), 0);
    size_t held = n > 15 ? n - 15 : 0;  // the ring takes fifteen
    // Feeding kHeldBytes leaves room for 15, since the ring took that many, and one byte more
    // leaves 14. Twice kHeldBytes goes past the limit, where the unsigned subtraction would wrap,
    // so the expected value is chosen before subtracting.
    EXPECT_EQ(IntakeRoom(in), held >= kHeldBytes ? 0 : kHeldBytes - held) << n << " bytes fed";
    while (KeysInBuffer(m) > 0) ReadKey(m);
  }
}

}  // namespace
