// advert --terminal in a pseudo-terminal whose other end is a scripted sixel
// terminal: it answers the questions as a case says, reads the pictures (at
// its own pace, for a slow caller) and types keys. A terminal without sixel,
// too small, or with too few registers gets one line and exit 1; with sixel
// the picture comes as images in the alternate screen, a key ends the intro
// the same time after it whatever the reader's pace, Ctrl-C and a hang-up end
// it with 255, and the screen is put back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The sanitizers' allocator holds freed memory back; the bound is for a
// plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The intro after the key: the zoom, the credit line and the fade, 1,080
// frames at 70.086 a second.
constexpr double kAfterKeySeconds = 1080 / 70.086;

struct Answers {
  std::string attributes = "\x1b[?63;1;2;4;6;9;15;16;22;28c";  // "": none
  std::string registers = "\x1b[?1;0;256S";
  std::string cell = "\x1b[6;20;10t";
  std::string area = "";  // the answer to CSI 14 t
};

struct FakeTerminal {
  pid_t pid = -1;
  int master = -1;
  std::string out;         // everything advert wrote
  size_t answered_to = 0;  // where the next questions are looked for
  Answers answers;
  size_t read_size = 1 << 16;  // per read: a slow reader takes little at a time
  int read_gap_ms = 0;
  bool exited = false;
  int code = -1;
  long peak_rss_kb = 0;

  std::vector<std::pair<double, size_t>> arrivals;  // seconds since the start, bytes so far
  Clock::time_point started = Clock::now();

  // As a door: advert --telnet on one end of a socket pair, this the caller
  // on the other, telling its window size as a telnet client does.
  void StartDoor(int columns, int rows, const std::vector<std::string>& args = {}) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(pair[1], 0);
      dup2(pair[1], 1);
      close(pair[0]);
      close(pair[1]);
      std::vector<char*> argv{const_cast<char*>(ADVERT_BINARY), const_cast<char*>("--telnet")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ADVERT_BINARY, argv.data());
      _exit(127);
    }
    close(pair[1]);
    master = pair[0];
    std::string naws = "\xff\xfb\x1f\xff\xfa\x1f";
    naws += {char(columns >> 8), char(columns & 0xFF), char(rows >> 8), char(rows & 0xFF)};
    naws += "\xff\xf0";
    Send(naws);
  }

  void Start(const std::vector<std::string>& args, int columns, int rows) {
    winsize size{};
    size.ws_col = uint16_t(columns);
    size.ws_row = uint16_t(rows);
    pid = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<char*> argv{const_cast<char*>(ADVERT_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ADVERT_BINARY, argv.data());
      _exit(127);
    }
  }
  ~FakeTerminal() {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void Answer() {
    for (;;) {
      size_t da = out.find("\x1b[c", answered_to);
      if (da == std::string::npos) return;
      std::string questions = out.substr(answered_to, da - answered_to);
      answered_to = da + 3;
      std::string reply;
      if (questions.find("\x1b[?1;1;0S") != std::string::npos) reply += answers.registers;
      if (questions.find("\x1b[14t") != std::string::npos) reply += answers.area;
      if (questions.find("\x1b[16t") != std::string::npos) reply += answers.cell;
      reply += answers.attributes;
      if (!reply.empty()) Send(reply);
    }
  }
  // Once the picture comes, the child is advert (before its exec it is a
  // copy of this test).
  void NoteMemory() {
    if (out.find("\x1bP") == std::string::npos) return;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0)
        peak_rss_kb = std::max(peak_rss_kb, std::stol(line.substr(6)));
  }
  // Reads until `until` holds or the deadline; true when it held.
  template <typename Until>
  bool Pump(Until until, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!until()) {
      if (Clock::now() >= deadline) return false;
      if (!exited) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          exited = true;
          code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else {
          NoteMemory();
        }
      }
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, exited ? 0 : 20) > 0) {
        std::string buffer(read_size, '\0');
        ssize_t n = read(master, buffer.data(), buffer.size());
        if (n > 0) out.append(buffer.data(), size_t(n));
        if (n > 0)
          arrivals.emplace_back(std::chrono::duration<double>(Clock::now() - started).count(),
                                out.size());
        if (n <= 0 && exited) return until();
        Answer();
        if (read_gap_ms) usleep(useconds_t(read_gap_ms) * 1000);
      } else if (exited) {
        return until();
      }
    }
    return true;
  }
  // Waits for the exit, then reads what is still on its way.
  bool WaitExit(double seconds) {
    if (!Pump([&] { return exited; }, seconds)) return false;
    std::string buffer(1 << 16, '\0');
    for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 100) > 0;) {
      ssize_t n = read(master, buffer.data(), buffer.size());
      if (n <= 0) break;
      out.append(buffer.data(), size_t(n));
    }
    return true;
  }
  size_t Images() const {
    size_t n = 0;
    for (size_t at = out.find("\x1bP"); at != std::string::npos; at = out.find("\x1bP", at + 1))
      ++n;
    return n;
  }
};

struct RefusalCase {
  const char* name;
  Answers answers;
  int columns, rows;
  std::string line;
};

class AdvertTerminalRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(AdvertTerminalRefuses, WithOneLineAndExit1) {
  const RefusalCase& c = GetParam();
  FakeTerminal t;
  t.answers = c.answers;
  t.Start({"--terminal"}, c.columns, c.rows);
  ASSERT_TRUE(t.WaitExit(10)) << t.out;
  EXPECT_EQ(t.code, 1);
  EXPECT_NE(t.out.find(c.line + "\r\n"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("\x1bP"), std::string::npos) << "no picture";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdvertTerminalRefuses,
    testing::Values(
        RefusalCase{"NoSixel",
                    {"\x1b[?62;1;6c", "", ""},
                    80,
                    24,
                    "advert: this terminal shows no sixel graphics"},
        RefusalCase{
            "NoAnswer", {"", "", ""}, 80, 24, "advert: this terminal shows no sixel graphics"},
        RefusalCase{
            "TooSmall",
            {},
            31,
            11,
            "advert: the picture needs a terminal of at least 32x11 characters; this one is 31x11"},
        RefusalCase{"SixteenRegisters",
                    {"\x1b[?62;4c", "\x1b[?1;0;16S", ""},
                    80,
                    24,
                    "advert: this terminal has 16 colour registers; the picture needs 256"}),
    [](const testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

struct RunCase {
  const char* name;
  bool door;
  size_t read_size;
  int read_gap_ms;
};

// Bytes a second that arrived between `from` and `to` seconds.
double Rate(const FakeTerminal& t, double from, double to) {
  size_t first = 0, last = 0;
  for (const auto& [at, bytes] : t.arrivals) {
    if (at <= from) first = bytes;
    if (at <= to) last = bytes;
  }
  return double(last - first) / (to - from);
}

class AdvertTerminalRuns : public testing::TestWithParam<RunCase> {};

// The picture shows, a key ends the intro the intro's own time after it,
// exit 0, the screen put back.
TEST_P(AdvertTerminalRuns, KeyEndsTheIntroOnTime) {
  const RunCase& c = GetParam();
  FakeTerminal t;
  t.read_size = c.read_size;
  t.read_gap_ms = c.read_gap_ms;
  // A door's caller in an 80 x 24 window is not asked to grow it.
  if (c.door)
    t.StartDoor(80, 24);
  else
    t.Start({"--terminal"}, 80, 24);
  ASSERT_TRUE(t.Pump([&] { return t.Images() >= 3; }, 20)) << t.out.substr(0, 400);
  EXPECT_EQ(t.out.find("Please make"), std::string::npos);
  // Two seconds of the loop.
  double loop_from = std::chrono::duration<double>(Clock::now() - t.started).count();
  ASSERT_FALSE(t.Pump([&] { return t.exited; }, 2));
  size_t enter = t.out.find("\x1b[?1049h\x1b[?25l");
  ASSERT_NE(enter, std::string::npos);
  // The first picture whole, at 2 x 2 centred on 80 x 24 cells of 10 x 20.
  EXPECT_NE(t.out.find("\x1b[2;9H\x1bP9;1;0q\"1;1;640;400"), std::string::npos);
  t.Send("x");
  auto key = Clock::now();
  double key_at = std::chrono::duration<double>(key - t.started).count();
  size_t before = t.out.size();
  ASSERT_TRUE(t.WaitExit(kAfterKeySeconds + 15));
  double after = std::chrono::duration<double>(Clock::now() - key).count();
  EXPECT_EQ(t.code, 0);
  EXPECT_GT(after, kAfterKeySeconds - 0.5);
  // A slow reader still has what the kernel held for it to read.
  EXPECT_LT(after, kAfterKeySeconds + (c.read_gap_ms ? 6 : 3));
  size_t leave = t.out.rfind("\x1b[?25h\x1b[?1049l");
  EXPECT_NE(leave, std::string::npos);
  EXPECT_GT(leave, before);
  if (!kSanitized) {
    EXPECT_LT(t.peak_rss_kb, 64 * 1024) << "kB resident at most";
  }
  // The phases after the key: the zoom's 101 frames, the credit line's 919,
  // the fade's 60.
  const double zoom = 101 / 70.086, credit = 919 / 70.086;
  std::printf(
      "%s: %zu bytes in %.1f s after the key, %zu images, peak %ld kB; bytes a second: "
      "loop %.0f, zoom %.0f, credit %.0f, fade %.0f\n",
      c.name, t.out.size() - before, after, t.Images(), t.peak_rss_kb, Rate(t, loop_from, key_at),
      Rate(t, key_at, key_at + zoom), Rate(t, key_at + zoom, key_at + zoom + credit),
      Rate(t, key_at + zoom + credit, key_at + kAfterKeySeconds));
}

INSTANTIATE_TEST_SUITE_P(Readers, AdvertTerminalRuns,
                         testing::Values(RunCase{"Fast", false, 1 << 16, 0},
                                         // About 40 kB a second: most frames dropped.
                                         RunCase{"Slow", false, 2048, 50},
                                         RunCase{"DoorFast", true, 1 << 16, 0},
                                         RunCase{"DoorSlow", true, 2048, 50}),
                         [](const testing::TestParamInfo<RunCase>& i) {
                           return std::string(i.param.name);
                         });

struct PlaceCase {
  const char* name;
  bool door;
  int columns, rows;  // the pseudo-terminal's, or told by telnet
  Answers answers;
  std::string first;  // where the first image goes, and its size
};

class AdvertTerminalPlaces : public testing::TestWithParam<PlaceCase> {};

// The first picture is placed for the window the caller has, as the
// terminal or the telnet client tells it before the start.
TEST_P(AdvertTerminalPlaces, ForTheWindowAsTold) {
  const PlaceCase& c = GetParam();
  FakeTerminal t;
  t.answers = c.answers;
  if (c.door)
    t.StartDoor(c.columns, c.rows);
  else
    t.Start({"--terminal"}, c.columns, c.rows);
  EXPECT_TRUE(t.Pump([&] { return t.out.find("\x1bP") != std::string::npos; }, 20))
      << t.out.substr(0, 400);
  EXPECT_NE(t.out.find(c.first), std::string::npos) << t.out.substr(0, 400);
  t.Send("\x03");
  ASSERT_TRUE(t.WaitExit(5));
  EXPECT_EQ(t.code, 255);
}

// A host that took 80 x 24 for the told size would draw 2 x 2 from row 2,
// column 9 at cells of 10 x 20, or 3 x 4 from row 1, column 9 at cells of
// 15 x 37 from a text area of 1200 x 900.
const Answers kAreaOnly = {"\x1b[?63;1;2;4;6;9;15;16;22;28c", "\x1b[?1;0;256S", "",
                           "\x1b[4;900;1200t"};

INSTANTIATE_TEST_SUITE_P(
    Windows, AdvertTerminalPlaces,
    testing::Values(
        // 1320 x 980 pixels: 3 x 4, 96 x 40 cells.
        PlaceCase{"DoorLarge", true, 132, 50, {}, "\x1b[5;19H\x1bP9;1;0q\"1;1;960;800"},
        // Cells of 12 x 30 from the text area over the told grid: 3 x 4, 80 x 27 cells.
        PlaceCase{"DoorAreaOnly", true, 100, 30, kAreaOnly, "\x1b[2;11H\x1bP9;1;0q\"1;1;960;800"},
        PlaceCase{"TerminalAreaOnly", false, 100, 30, kAreaOnly,
                  "\x1b[2;11H\x1bP9;1;0q\"1;1;960;800"},
        // 400 x 200 pixels above the last row: nothing larger than 1 x 1.
        PlaceCase{"DoorSmall", true, 40, 11, {}, "\x1b[1;5H\x1bP9;1;0q\"1;1;320;200"}),
    [](const testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

// A resize places the picture again, drawn whole at the scale that fits; a
// window too small for it gets a line saying what it needs instead.
TEST(AdvertTerminalResize, PlacesThePictureAgain) {
  FakeTerminal t;
  t.Start({"--terminal"}, 80, 24);
  ASSERT_TRUE(t.Pump([&] { return t.Images() >= 2; }, 20));
  winsize size{};
  size.ws_col = 40;
  size.ws_row = 15;
  ASSERT_EQ(ioctl(t.master, TIOCSWINSZ, &size), 0);
  // 1 x 1 on 40 x 15 cells of 10 x 20: 32 x 10 cells, from row 3, column 5.
  EXPECT_TRUE(t.Pump(
      [&] { return t.out.find("\x1b[3;5H\x1bP9;1;0q\"1;1;320;200") != std::string::npos; }, 5));
  size.ws_col = 30;
  size.ws_row = 10;
  ASSERT_EQ(ioctl(t.master, TIOCSWINSZ, &size), 0);
  const std::string line = "advert: the picture needs a terminal of at least 32x11";
  EXPECT_TRUE(t.Pump([&] { return t.out.find(line) != std::string::npos; }, 5));
  size_t images = t.Images();
  EXPECT_FALSE(t.Pump([&] { return t.Images() > images; }, 0.5)) << "no picture while too small";
  t.Send("\x03");
  ASSERT_TRUE(t.WaitExit(5));
  EXPECT_EQ(t.code, 255);
}

// A caller who stops reading and sends telnet requests without end: each
// wants an answer, queued behind the picture it does not take. Past a bound
// the door reads no more, so the kernel holds the caller back; once it reads
// again the run goes on and ends at its Ctrl-C.
TEST(AdvertTerminalDoor, CallerWhoStopsReadingIsHeldBack) {
  FakeTerminal t;
  t.StartDoor(80, 25);
  ASSERT_TRUE(t.Pump([&] { return t.Images() >= 2; }, 20));
  std::string requests;
  for (int i = 0; i < 20000; ++i) requests += "\xff\xfd\x63";  // DO 99, refused each time
  ASSERT_EQ(fcntl(t.master, F_SETFL, fcntl(t.master, F_GETFL) | O_NONBLOCK), 0);
  size_t taken = 0;
  for (auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end;) {
    // Partly taken, the stream goes on where it was cut.
    size_t at = taken % 3;
    ssize_t n = send(t.master, requests.data() + at, requests.size() - at, MSG_NOSIGNAL);
    if (n > 0)
      taken += size_t(n);
    else
      usleep(5000);
    if (!kSanitized) t.NoteMemory();
  }
  EXPECT_LT(taken, size_t{16} << 20) << "bytes the door took from a caller who read nothing";
  if (!kSanitized) {
    EXPECT_LT(t.peak_rss_kb, 64 * 1024) << "kB resident at most";
  }
  ASSERT_EQ(fcntl(t.master, F_SETFL, fcntl(t.master, F_GETFL) & ~O_NONBLOCK), 0);
  // Read again, every request is refused once (WONT 99) and the intro goes on.
  const std::string refusal = "\xff\xfc\x63";
  size_t refused = 0, looked = 0;
  auto all_refused = [&] {
    for (size_t at; (at = t.out.find(refusal, looked)) != std::string::npos;
         looked = at + refusal.size())
      ++refused;
    looked = std::max(looked, t.out.size() - std::min(t.out.size(), refusal.size() - 1));
    return refused >= taken / 3;
  };
  ASSERT_TRUE(t.Pump(all_refused, 60)) << refused << " of " << taken / 3 << " requests refused";
  // The flood may have stopped inside a request, which would take the next byte.
  if (taken % 3) t.Send(requests.substr(taken % 3, 3 - taken % 3));
  size_t images = t.Images();
  EXPECT_TRUE(t.Pump([&] { return t.Images() > images + 2; }, 20)) << "the intro goes on";
  t.Send("\x03");
  ASSERT_TRUE(t.WaitExit(10));
  EXPECT_EQ(t.code, 255);
}

struct EndCase {
  const char* name;
  bool hang_up;
  bool door;
};

class AdvertTerminalEnds : public testing::TestWithParam<EndCase> {};

TEST_P(AdvertTerminalEnds, At255AtOnce) {
  FakeTerminal t;
  if (GetParam().door)
    t.StartDoor(80, 25);
  else
    t.Start({"--terminal"}, 80, 24);
  ASSERT_TRUE(t.Pump([&] { return t.Images() >= 2; }, 20));
  auto start = Clock::now();
  if (GetParam().hang_up) {
    close(t.master);
    t.master = -1;
    int status = 0;
    ASSERT_EQ(waitpid(t.pid, &status, 0), t.pid);
    t.exited = true;
    t.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    t.Send("\x03");
    ASSERT_TRUE(t.WaitExit(5));
    EXPECT_NE(t.out.rfind("\x1b[?25h\x1b[?1049l"), std::string::npos);
  }
  EXPECT_EQ(t.code, 255);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AdvertTerminalEnds,
    testing::Values(EndCase{"CtrlC", false, false}, EndCase{"HangUp", true, false},
                    EndCase{"DoorCtrlC", false, true}, EndCase{"DoorHangUp", true, true}),
    [](const testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

struct LimitCase {
  const char* name;
  bool door;
};

class AdvertTerminalIdle : public testing::TestWithParam<LimitCase> {};

// The idle limit ends the intro with 255 and says goodbye on the shell's
// screen: after the alternate screen is left, so the line stays.
TEST_P(AdvertTerminalIdle, SaysGoodbyeAfterTheScreenIsBack) {
  FakeTerminal t;
  if (GetParam().door)
    t.StartDoor(80, 24, {"--idle", "1"});
  else
    t.Start({"--terminal", "--idle", "1"}, 80, 24);
  ASSERT_TRUE(t.WaitExit(10)) << t.out.substr(0, 400);
  EXPECT_EQ(t.code, 255);
  EXPECT_NE(t.out.find("\x1bP"), std::string::npos) << "the picture showed first";
  size_t leave = t.out.rfind("\x1b[?25h\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_EQ(t.out.find("No key for 1 second: goodbye.\r\n"), leave + 14) << t.out.substr(leave);
}

INSTANTIATE_TEST_SUITE_P(Hosts, AdvertTerminalIdle,
                         testing::Values(LimitCase{"Door", true}, LimitCase{"Terminal", false}),
                         [](const testing::TestParamInfo<LimitCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
