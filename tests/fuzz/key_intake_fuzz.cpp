// A fuzz target for the terminal's input path without telnet: bytes as they
// arrive, through the key decoder and the intake, into the BIOS ring, read
// by a program that takes keys at its own pace.
//
// The input's first byte picks the character set and seeds the arrival
// times and the program's pace; the rest are the caller's bytes. Checked on
// every input: the keys the program reads are exactly those the decoder
// alone makes of the same bytes at the same times (none lost, doubled or
// reordered by the ring filling up), a Ctrl-C ends the run as it arrives,
// the end of input only once every key before it was read, at most one
// decoded key waits outside the ring, and every extended key is one of the
// keyboard's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_loop.h"
#include "host/terminal/terminal_input.h"
#include "platform/keyboard.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key intake: %s\n", what);
  std::abort();
}

bool KnownScan(uint8_t scan) {
  return scan == 15 || (scan >= 59 && scan <= 68) || scan == 71 || scan == 72 || scan == 73 ||
         scan == 75 || scan == 77 || (scan >= 79 && scan <= 83) || scan == 133 || scan == 134;
}

struct Rng {
  uint64_t state;
  uint64_t Next() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return Next() % n; }
};

// Gaps around the decoder's 50 ms: a sequence typed at once, one that is
// slow but in time, and one cut by a pause.
constexpr uint64_t kGapsNs[] = {0, 0, 0, 1'000'000, 49'000'000, 51'000'000, 300'000'000};

// The keys as the program reads them: bytes, an extended key as 0 and its
// scan code. Stops at a Ctrl-C; `broke` tells whether one came.
std::string DecodeAlone(const std::string& bytes, const std::vector<uint64_t>& fed_ns, bool cp437,
                        bool& broke) {
  KeyDecoder d;
  d.cp437 = cp437;
  std::vector<DosKey> keys;
  for (size_t i = 0; i < bytes.size(); ++i)
    KeyFeed(d, static_cast<uint8_t>(bytes[i]), fed_ns[i], keys);
  KeyTick(d, UINT64_MAX, keys);
  std::string out;
  broke = false;
  for (const DosKey& k : keys) {
    if (k.kind == DosKey::Kind::Break) {
      broke = true;
      break;
    }
    if (k.kind == DosKey::Kind::Extended) {
      Check(KnownScan(k.code), "an extended key no keyboard has");
      out += '\0';
    } else {
      Check(k.code != 0, "a character key 0, which reads as an extended key");
    }
    out += static_cast<char>(k.code);
  }
  return out;
}

// What callers send: the key sequences of the common terminals, UTF-8 of
// every length, broken sequences, controls, cursor position reports.
constexpr std::string_view kSeeds[] = {
    "\x1b[A",
    "\x1bOB",
    "\x1b[[A",
    "\x1b[1;5C",
    "\x1b[24~",
    "\x1b[3~",
    "\x1b[V",
    "\x1b[@",
    "\x1bOP",
    "\x1b[Z",
    "\x1b[<0;12;5M",
    "\x1b[?1;2c",
    "\x1b",
    "\x1b\x1b[B",
    "\x1b[999999999~",
    "\r\n",
    "\r",
    "\n",
    "\x7f",
    "\b",
    "\x03",
    std::string_view("\0", 1),
    "abc",
    "\xc3\xa9",
    "\xe2\x96\x91",
    "\xf0\x9f\x98\x80",
    "\xc3",
    "\xe2\x96",
    "\xc0\xaf",
    "\xed\xa0\x80",
    "\xff\xfe",
    "\x80",
    "\x9b"
    "A",
    "\x1b[1;2R",
    "\x1b[24;3R",
    "\x1b[99999;99999R",
    "\x1b[;2R",
};

}  // namespace

// For the seeded loop of GCC builds.
std::span<const std::string_view> FuzzSeeds() { return kSeeds; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Rng rng{data[0]};
  bool cp437 = data[0] & 1;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<uint64_t> arrive_ns(bytes.size());
  uint64_t t = 0;
  for (uint64_t& a : arrive_ns) a = t += kGapsNs[rng.Below(std::size(kGapsNs))];

  // One machine for every input (a reset clears a megabyte); each input
  // starts with its ring empty.
  static Machine& m = *[] {
    static Machine machine;
    MachineReset(machine, 0x03);
    return &machine;
  }();
  while (KeysInBuffer(m) > 0 || m.keyboard.pending_scan >= 0) ReadKey(m);
  KeyIntake in;
  in.decoder.cp437 = cp437;
  std::vector<uint64_t> fed_ns;
  std::string read;  // what the program read, as bytes
  size_t next = 0;
  bool halted = false;
  uint64_t now = 0;
  try {
    while (!IntakeExhausted(in, m)) {
      // The host: whatever has arrived, as far as the intake takes it.
      IntakeTick(in, m, now);
      size_t start = next;
      while (next < bytes.size() && next - start < IntakeRoom(in) && arrive_ns[next] <= now)
        fed_ns.push_back(now), ++next;
      IntakeFeed(in, m, std::string_view(bytes).substr(start, next - start), now);
      if (next == bytes.size() && !in.ended) IntakeEnd(in, m);
      Check(in.waiting.size() <= 1, "more than one decoded key held back");
      // The program: a few keys, or none while it is busy.
      for (uint64_t n = rng.Below(4);
           n > 0 && (KeysInBuffer(m) > 0 || m.keyboard.pending_scan >= 0); --n)
        read += static_cast<char>(ReadKey(m));
      now += kGapsNs[rng.Below(std::size(kGapsNs))] + 1;
    }
  } catch (const HaltRequest& h) {
    Check(h.code == 255, "a halt other than a break");
    halted = true;
  }
  if (m.keyboard.pending_scan >= 0) read += static_cast<char>(ReadKey(m));

  bool broke = false;
  std::string expected = DecodeAlone(bytes.substr(0, fed_ns.size()), fed_ns, cp437, broke);
  // A run ends by a Ctrl-C, or when the input has ended and every key
  // before the end was read.
  if (broke) {
    Check(halted && !in.ended, "a Ctrl-C did not end the run as it came");
    Check(expected.compare(0, read.size(), read) == 0,
          "keys before a Ctrl-C differ from the decoder's");
  } else {
    Check(read == expected, "the program read other keys than the decoder made");
    Check(!halted || IntakeExhausted(in, m), "the run ended with keys unread");
  }
  return 0;
}
