// A fuzz target for the telnet reader: a caller's bytes fed whole, and fed
// again in reads cut at random places. Checked on every input: both give the
// same data and events, and those are what a plain reading of the bytes
// front to back gives (commands out, IAC IAC as 255, CR NUL and CR LF as CR,
// a subnegotiation given up at its limit); the data with the breaks is never
// longer than the input, which the door's bound on held bytes relies on.
//
// The input's first byte seeds the cuts; the rest are the caller's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_loop.h"
#include "host/door/telnet.h"

namespace {

using Kind = TelnetEvent::Kind;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "telnet reader: %s\n", what);
  std::abort();
}

struct Said {
  std::string data;
  std::vector<TelnetEvent> events;
};

// The bytes read front to back, each command taken whole where it stands;
// one that the input ends inside says nothing.
class Plain {
 public:
  explicit Plain(std::string_view in) : in_(in) {
    while (at_ < in_.size()) {
      uint8_t b = Byte(at_++);
      if (b == kTelnetIac)
        AfterIac();
      else
        Data(b);
    }
  }
  Said said;

 private:
  uint8_t Byte(size_t i) const { return static_cast<uint8_t>(in_[i]); }

  void Data(uint8_t b) {
    if (!(cr_ && (b == 0 || b == 10))) said.data.push_back(static_cast<char>(b));
    cr_ = b == 13;
  }

  void AfterIac() {
    if (at_ >= in_.size()) return;
    uint8_t b = Byte(at_++);
    if (b == kTelnetIac) return Data(b);
    if (b == kTelnetSb) return Subnegotiation();
    if (b == kTelnetIp || b == kTelnetBrk) said.events.push_back({Kind::Break, 0, 0, 0});
    if (b < kTelnetWill || at_ >= in_.size()) return;
    Kind kind = b == kTelnetWill   ? Kind::Will
                : b == kTelnetWont ? Kind::Wont
                : b == kTelnetDo   ? Kind::Do
                                   : Kind::Dont;
    said.events.push_back({kind, Byte(at_++), 0, 0});
  }

  // From the option byte on. Ends at IAC SE, at another command (read as
  // one), or when its content reaches the limit (what follows is data).
  void Subnegotiation() {
    if (at_ >= in_.size()) return;
    uint8_t option = Byte(at_++);
    std::string content;
    while (at_ < in_.size() && content.size() < kTelnetSbLimit) {
      uint8_t b = Byte(at_);
      if (b != kTelnetIac) {
        content.push_back(static_cast<char>(b));
        ++at_;
        continue;
      }
      if (at_ + 1 >= in_.size()) {
        at_ = in_.size();
        return;
      }
      uint8_t next = Byte(at_ + 1);
      if (next == kTelnetIac) {
        content.push_back(static_cast<char>(next));
        at_ += 2;
        continue;
      }
      if (next != kTelnetSe) return;  // the IAC is read again as a command
      at_ += 2;
      if (option == kTelnetNaws && content.size() == 4) {
        auto at = [&](size_t i) { return static_cast<uint8_t>(content[i]); };
        said.events.push_back({Kind::WindowSize, kTelnetNaws,
                               static_cast<uint16_t>(at(0) * 256 + at(1)),
                               static_cast<uint16_t>(at(2) * 256 + at(3))});
      }
      return;
    }
  }

  std::string_view in_;
  size_t at_ = 0;
  bool cr_ = false;
};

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

// Reads of random lengths: mostly short, as a slow link cuts them, some of
// one byte, some long.
Said FeedCut(std::string_view bytes, Rng& rng) {
  constexpr size_t kLengths[] = {1, 1, 2, 3, 5, 9, 64, 4096};
  TelnetReader r;
  Said out;
  while (!bytes.empty()) {
    size_t n = std::min(bytes.size(), 1 + rng.Below(kLengths[rng.Below(std::size(kLengths))]));
    TelnetRead(r, bytes.substr(0, n), out.data, out.events);
    Check(r.sb_length <= kTelnetSbLimit, "a subnegotiation held past its limit");
    bytes.remove_prefix(n);
  }
  return out;
}

size_t Breaks(const std::vector<TelnetEvent>& events) {
  size_t n = 0;
  for (const TelnetEvent& e : events) n += e.kind == Kind::Break;
  return n;
}

// A subnegotiation two bytes short of its limit, so that what follows it
// falls on either side.
const std::string kNearlyLongBlock = "\xff\xfa\x18" + std::string(kTelnetSbLimit - 2, 'z');

const std::string_view kSeeds[] = {
    kNearlyLongBlock,
    "\xff\xfb\x01",
    "\xff\xfc\x1f",
    "\xff\xfd\x03",
    "\xff\xfe\x01",
    "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0",
    "\xff\xfa\x1f\x00\xff\xff\x01\x00\xff\xf0",
    "\xff\xfa\x18\x00xterm\xff\xf0",
    "\xff\xfa",
    "\xff\xf0",
    "\xff\xff",
    "\xff",
    "\xff\xf4",
    "\xff\xf3",
    "\xff\xf1",
    "\xff\xf6",
    "\r",
    "\n",
    std::string_view("\0", 1),
    "\r\n",
    "abc",
    "\x03",
    "\xfa\xf0",
    "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz",
};

}  // namespace

// For the seeded loop of GCC builds.
std::span<const std::string_view> FuzzSeeds() { return kSeeds; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Rng rng{data[0]};
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TelnetReader r;
  Said whole;
  TelnetRead(r, bytes, whole.data, whole.events);
  Said cut = FeedCut(bytes, rng);
  Said plain = Plain(bytes).said;

  Check(whole.data == plain.data, "the data is not the input with its commands taken out");
  Check(whole.events == plain.events, "the events are not the commands the input holds");
  Check(cut.data == whole.data, "reads cut elsewhere gave other data");
  Check(cut.events == whole.events, "reads cut elsewhere gave other events");
  Check(whole.data.size() + Breaks(whole.events) <= bytes.size(), "more key bytes than bytes read");
  return 0;
}
