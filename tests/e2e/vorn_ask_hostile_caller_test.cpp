// vorn-ask as a telnet server (--telnet, the socket as standard input and
// output) against callers who mean harm: floods before and after the
// negotiation, a storm of window sizes, a subnegotiation never closed, and
// telnet's interrupt and break.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <string>

#include "e2e/vorn_ask_support.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

const std::string kRefuseSize = "\xff\xfc\x1f"s;  // WONT NAWS
constexpr long kMostResidentKiB = 16 * 1024;
// Under AddressSanitizer the resident memory is mostly the sanitizer's own
// (shadow, and a quarantine of freed blocks that grows to 256 MiB), so only
// a plain build measures the door's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsTheDoors = false;
#elif defined(__has_feature)
constexpr bool kMemoryIsTheDoors = !__has_feature(address_sanitizer);
#else
constexpr bool kMemoryIsTheDoors = true;
#endif

// A window size report, IAC SB NAWS ... IAC SE.
std::string SizeReport(int columns, int rows) {
  return "\xff\xfa\x1f"s + char(columns >> 8) + char(columns & 255) + char(rows >> 8) +
         char(rows & 255) + "\xff\xf0"s;
}

// Strips the door's own negotiation from what reaches the screen.
std::string WithoutCommands(int& state, std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (state == 0 && b == 255)
      state = 1;
    else if (state == 0)
      out.push_back(c);
    else if (state == 1 && b == 255)
      out.push_back(c), state = 0;
    else
      state = state == 1 && b >= 251 ? 2 : 0;
  }
  return out;
}

struct Caller {
  TempDir dir;
  PtySession s;
  int state = 0;
  MenuLayout layout;
  bool product = false;  // the product's own start-up, which reads no keys for 13 s

  bool Start() {
    PtyOptions o;
    o.binary = product ? VORN_ASK_BINARY : VORN_ASK_QUICK_BINARY;
    o.cwd = dir.path;
    o.args = {"--telnet"};
    o.cp437_terminal = true;
    s.from_child = [this](std::string_view bytes) { return WithoutCommands(state, bytes); };
    return PtyStartOnSocket(s, o, 0);
  }
};

// The door's resident memory in KiB (VmRSS), 0 once it has gone.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

struct Flood {
  size_t sent = 0;
  long peak_kib = 0;
  bool held_back = false;  // the door took nothing for half a second
};

// Sends `block` over and over, `total` bytes in all, as fast as the door
// takes them, reading what it writes meanwhile; stops early once the door
// is holding the sender back. Watches the door's memory all along.
Flood SendFlood(PtySession& s, std::string_view block, size_t total) {
  std::string buffer;
  while (buffer.size() < 65536 + block.size()) buffer += block;
  Flood f;
  auto last_taken = Clock::now();
  while (f.sent < total && !s.exited) {
    f.peak_kib = std::max(f.peak_kib, ResidentKiB(s.pid));
    pollfd p{s.master, POLLIN | POLLOUT, 0};
    poll(&p, 1, 50);
    if (p.revents & POLLIN) PtyPump(s, 0);
    if (p.revents & POLLOUT) {
      size_t at = f.sent % block.size();
      size_t n = std::min(total - f.sent, buffer.size() - at);
      ssize_t put = send(s.master, buffer.data() + at, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (put > 0) {
        f.sent += static_cast<size_t>(put);
        last_taken = Clock::now();
      }
    }
    if (Clock::now() - last_taken > std::chrono::milliseconds(500)) {
      f.held_back = true;
      break;
    }
  }
  f.peak_kib = std::max(f.peak_kib, ResidentKiB(s.pid));
  return f;
}

// Bytes that are all telnet and never a key: a terminal type that never
// ends (given up by the next command), no-operations, and an offer the door
// refuses (so it answers).
std::string TelnetNoise() {
  std::string block = "\xff\xfa\x18"s + std::string(200, 'x');
  for (int i = 0; i < 50; ++i) block += "\xff\xf1";
  return block + "\xff\xfb\xc8";
}

// When the flood begins: before the caller answers the door's opening, once
// it has answered (the start-up runs, reading no keys), or at the menu.
enum class Moment { InTheNegotiation, InTheStartUp, AtTheMenu };

struct FloodCase {
  const char* name;
  Moment moment;
  std::string block;
  bool all_taken;  // the door reads it all, or holds the sender back
};
class HundredMegabytes : public testing::TestWithParam<FloodCase> {};

TEST_P(HundredMegabytes, KeepTheDoorSmallAndItTakesKeysAfter) {
  const FloodCase& c = GetParam();
  // Whole blocks, so that the flood leaves no command open.
  const size_t total = (size_t{100} << 20) / c.block.size() * c.block.size();
  Caller caller;
  caller.product = c.moment != Moment::AtTheMenu && !c.all_taken;
  ASSERT_TRUE(caller.Start());
  PtySession& s = caller.s;
  if (c.moment != Moment::InTheNegotiation) PtySend(s, kRefuseSize);
  if (c.moment == Moment::AtTheMenu) {
    ASSERT_TRUE(WaitForMenu(s, caller.layout)) << Shown(s);
  }
  auto start = Clock::now();
  Flood f = SendFlood(s, c.block, total);
  std::printf("%s: %zu bytes taken in %.2f s, peak resident %ld KiB\n", c.name, f.sent,
              std::chrono::duration<double>(Clock::now() - start).count(), f.peak_kib);
  if (kMemoryIsTheDoors) {
    EXPECT_LT(f.peak_kib, kMostResidentKiB);
  }
  EXPECT_GT(f.peak_kib, 0) << "the door ended: " << Shown(s);
  if (c.all_taken) {
    EXPECT_EQ(f.sent, total) << "held back";
  } else {
    EXPECT_TRUE(f.held_back) << "read without bound";
  }
  if (c.moment != Moment::AtTheMenu) {
    ASSERT_TRUE(WaitForMenu(s, caller.layout)) << Shown(s);
  }
  PtySend(s, kKeyRight);
  EXPECT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, caller.layout, 2); })) << Shown(s);
  if (kMemoryIsTheDoors) {
    EXPECT_LT(ResidentKiB(s.pid), kMostResidentKiB);
  }
  EXPECT_EQ(PtyDescribeEnd(s), "running");
}

INSTANTIATE_TEST_SUITE_P(
    Floods, HundredMegabytes,
    testing::Values(FloodCase{"KeysBeforeNegotiation", Moment::InTheNegotiation, "q", false},
                    FloodCase{"TelnetBeforeNegotiation", Moment::InTheNegotiation, TelnetNoise(),
                              true},
                    FloodCase{"KeysAfterNegotiation", Moment::InTheStartUp, "q", false},
                    FloodCase{"TelnetAtTheMenu", Moment::AtTheMenu, TelnetNoise(), true}),
    CaseName{});

// Ten thousand sizes, 80x25 and 81x25 by turns, each sent on its own: what
// comes back stays within a few full repaints per displayed frame.
TEST(HostileCaller, SizeStormGetsARepaintAFrameAtMost) {
  constexpr double kFrameSeconds = 0.014268;
  Caller caller;
  ASSERT_TRUE(caller.Start());
  PtySession& s = caller.s;
  PtySend(s, kRefuseSize);
  ASSERT_TRUE(WaitForMenu(s, caller.layout)) << Shown(s);
  PtySettle(s, 300);
  size_t before = s.transcript.size();
  PtySend(s, SizeReport(81, 25));
  PtySettle(s, 300);
  const size_t repaint = s.transcript.size() - before;
  ASSERT_GT(repaint, 1000u) << "a new size repaints the screen";

  before = s.transcript.size();
  auto start = Clock::now();
  for (int i = 0; i < 10000 && !s.exited; ++i) {
    std::string report = SizeReport(i % 2 ? 81 : 80, 25);
    pollfd p{s.master, POLLOUT, 0};
    while (!(p.revents & POLLOUT) && !s.exited) {
      PtyPump(s, 0);
      poll(&p, 1, 50);
    }
    ASSERT_EQ(send(s.master, report.data(), report.size(), MSG_NOSIGNAL), ssize_t(report.size()));
    if (i % 50 == 0) PtyPump(s, 0);
  }
  double frames = std::chrono::duration<double>(Clock::now() - start).count() / kFrameSeconds;
  PtySettle(s, 300);
  size_t back = s.transcript.size() - before;
  std::printf("size storm: %zu bytes back over %.1f frames; one repaint is %zu bytes\n", back,
              frames, repaint);
  EXPECT_LE(double(back), 3 * double(repaint) * (frames + 2));
  PtySend(s, kKeyRight);
  EXPECT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, caller.layout, 2); })) << Shown(s);
}

// A terminal type that is never closed: the door gives it up, and the keys
// after it work.
TEST(HostileCaller, SubnegotiationNeverClosedThenKeys) {
  Caller caller;
  ASSERT_TRUE(caller.Start());
  PtySession& s = caller.s;
  PtySend(s, kRefuseSize);
  ASSERT_TRUE(WaitForMenu(s, caller.layout)) << Shown(s);
  PtySend(s, "\xff\xfa\x18\x00"s + std::string(1000, 'q'));  // q: a key the menu ignores
  PtySend(s, kKeyRight);
  EXPECT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, caller.layout, 2); })) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "running");
}

// Telnet's interrupt process and break are the caller's Ctrl-Break.
TEST(HostileCaller, InterruptAndBreakEndWith255) {
  struct Case {
    const char* name;
    std::string command;
    bool negotiated;  // sent once the start-up shows, else as the door's opening is answered
  };
  const Case cases[] = {
      {"InterruptInTheStartUp", "\xff\xf4"s, true},
      {"BreakInTheStartUp", "\xff\xf3"s, true},
      {"InterruptInTheNegotiation", "\xff\xf4"s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Caller caller;
    ASSERT_TRUE(caller.Start());
    PtySession& s = caller.s;
    if (c.negotiated) {
      PtySend(s, kRefuseSize);
      ASSERT_TRUE(PtyWaitForOutput(s, "This program requires")) << Shown(s);
    }
    PtySend(s, c.command);
    ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
    EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
    EXPECT_TRUE(caller.dir.Files().empty());
  }
}

}  // namespace
