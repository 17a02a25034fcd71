// vorn-ask against what a real terminal and its user do to it: a window too
// small at the start or made small later, a stop and a continue, a reader who
// stops reading, keys from a file, and a screen without colours.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "e2e/vorn_ask_support.h"
#include "support/named_case.h"
#include "support/process_state.h"

namespace {

using named_case::PrintTo;

using Clock = std::chrono::steady_clock;

bool RawMode(const PtySession& s) {
  termios t{};
  return PtyTermios(s, t) && !(t.c_lflag & (ICANON | ECHO | ISIG));
}

PtyOptions Options(const TempDir& dir, int rows, int cols) {
  PtyOptions o;
  o.binary = VORN_ASK_QUICK_BINARY;
  o.cwd = dir.path;
  o.rows = rows;
  o.cols = cols;
  return o;
}

// A terminal of 80x24 (where xterm, GNOME Terminal and macOS Terminal open)
// that honours the program's request to grow: the program runs.
TEST(StartSize, ATerminalThatGrowsWhenAskedRunsTheProgram) {
  TempDir dir;
  PtySession s;
  PtyOptions o = Options(dir, 24, 80);
  o.answers_resize = true;
  ASSERT_TRUE(PtyStart(s, o));
  ASSERT_TRUE(PtyWaitForOutput(s, "Initializing...")) << Shown(s);
  MenuLayout layout;
  ASSERT_TRUE(WaitForMenu(s, layout)) << Shown(s);
  EXPECT_TRUE(s.transcript.starts_with("\x1b[8;25;80t"))
      << "the request comes before anything is drawn";
  int rows = 0, cols = 0;
  vterm_get_size(s.vt, &rows, &cols);
  EXPECT_EQ(rows, 25);
  EXPECT_EQ(cols, 80);
}

// One that does not answer, with keys from a file: nobody to wait for, so
// the message and exit code 1, soon, and the terminal as it was.
TEST(StartSize, ATerminalThatDoesNotGrowIsRefusedSoonAndLeftAsItWas) {
  TempDir dir;
  PtySession s;
  PtyOptions o = Options(dir, 24, 80);
  o.stdin_file = "/dev/null";
  ASSERT_TRUE(PtyStart(s, o));
  auto start = Clock::now();
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  RecordProperty("ms_to_refusal", static_cast<int>(took.count()));
  EXPECT_EQ(PtyDescribeEnd(s), "exit 1");
  EXPECT_NE(
      PtyScreenText(s).find("needs a terminal of at least 80x25 characters; this one is 80x24"),
      std::string::npos)
      << Shown(s);
  EXPECT_TRUE(s.transcript.starts_with("\x1b[8;25;80t"));
  // The program waits half a second for the terminal; the bound only
  // catches a program that waits on and on.
  EXPECT_LT(took.count(), 10000);
  ExpectTerminalRestored(s);
}

// With a user at it, a terminal that does not grow when asked gets one line
// naming the size needed; made larger by hand two seconds later, the
// program starts with the line gone.
TEST(StartSize, AUserWhoGrowsTheWindowLaterReachesTheMenu) {
  TempDir dir;
  PtySession s;
  ASSERT_TRUE(PtyStart(s, Options(dir, 24, 80)));
  ASSERT_TRUE(PtyWaitForText(
      s, "vorn-ask needs a window of 80x25; this one is 80x24; waiting (Ctrl-C ends)"))
      << Shown(s);
  PtySettle(s, 2000, 2500);
  ASSERT_EQ(PtyDescribeEnd(s), "running") << Shown(s);
  EXPECT_EQ(s.transcript.find("This program requires"), std::string::npos)
      << "drawn before it had room";
  PtyResize(s, 25, 80);
  MenuLayout layout;
  ASSERT_TRUE(WaitForMenu(s, layout)) << Shown(s);
  EXPECT_EQ(PtyScreenText(s).find("needs a window"), std::string::npos) << Shown(s);
  PtySend(s, kKeyLeft);
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, layout, 4); })) << Shown(s);
  PtySend(s, kKeyEnter);
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 0");
  ExpectTerminalRestored(s);
}

// Ctrl-C while the line stands ends the run as everywhere.
TEST(StartSize, CtrlCWhileWaitingForTheWindowEndsWith255) {
  TempDir dir;
  PtySession s;
  ASSERT_TRUE(PtyStart(s, Options(dir, 24, 80)));
  ASSERT_TRUE(PtyWaitForText(s, "vorn-ask needs a window of 80x25")) << Shown(s);
  PtySend(s, "\x03");
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
  ExpectTerminalRestored(s);
}

TEST(StartSize, ALargerTerminalIsNeverAskedToResize) {
  TempDir dir;
  PtySession s;
  ASSERT_TRUE(PtyStart(s, Options(dir, 30, 100)));
  MenuLayout layout;
  ASSERT_TRUE(WaitForMenu(s, layout)) << Shown(s);
  EXPECT_EQ(s.transcript.find("\x1b[8;"), std::string::npos);
}

// Made smaller during the menu: a notice naming the size needed, keys still
// taken; at size again, the whole screen is back.
TEST(Resize, BelowTheScreenANoticeAndBackAtSizeTheWholeScreen) {
  TempDir dir;
  PtySession s;
  MenuLayout layout;
  ASSERT_TRUE(StartAtMenu(s, dir, layout)) << Shown(s);
  PtyResize(s, 20, 70);
  ASSERT_TRUE(PtyWaitForTextAt(s, 1, 1, "vorn-ask needs a window of 80x25; this one is 70x20"))
      << Shown(s);
  for (int row = 2; row <= 20; ++row) EXPECT_EQ(Trimmed(PtyRowText(s, row)), "") << "row " << row;
  PtySend(s, kKeyRight);  // read while the notice stands
  PtySettle(s, 300, 3000);
  PtyResize(s, 25, 80);
  // The repaint may come in several reads: wait for its last row too.
  ASSERT_TRUE(PtyWaitUntil(s, [&] {
    return ItemHighlighted(s, layout, 2) && PtyRowText(s, 25).substr(35).starts_with("I want a...");
  })) << Shown(s);
  EXPECT_EQ(PtyScreenText(s).find("needs a window"), std::string::npos) << Shown(s);
  for (int item : {1, 3, 4})
    EXPECT_EQ(PtyCellChar(s, layout.row[item - 1], layout.column[item - 1]),
              static_cast<char32_t>(kPlainLabels[item - 1][0]));
  PtySend(s, kKeyLeft);
  PtySend(s, kKeyLeft);
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, layout, 4); })) << Shown(s);
  PtySend(s, kKeyEnter);
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 0");
}

// SIGTSTP from outside: the terminal is the shell's while the program is
// stopped; SIGCONT: raw mode again and the whole screen repainted.
TEST(Suspend, StopGivesTheTerminalBackAndContinueRepaints) {
  TempDir dir;
  PtySession s;
  PtyOptions o = Options(dir, 25, 80);
  o.as_job = true;
  ASSERT_TRUE(PtyStart(s, o));
  ASSERT_GT(s.job, 0);
  MenuLayout layout;
  ASSERT_TRUE(WaitForMenu(s, layout)) << Shown(s);
  ASSERT_TRUE(RawMode(s));
  kill(s.job, SIGTSTP);
  ASSERT_TRUE(WaitForState(s.job, 'T')) << "not stopped";
  PtySettle(s, 200, 3000);
  ExpectTerminalRestored(s);
  // The shell writes over the screen meanwhile.
  const char shell[] = "\x1b[H\x1b[2J[1]+  Stopped    vorn-ask\r\nbbs:~$ fg\r\n";
  vterm_input_write(s.vt, shell, sizeof shell - 1);
  kill(s.job, SIGCONT);
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, layout, 1); })) << Shown(s);
  PtySettle(s, 200, 3000);
  EXPECT_TRUE(RawMode(s));
  EXPECT_FALSE(s.cursor_visible);
  EXPECT_EQ(PtyScreenText(s).find("Stopped"), std::string::npos) << Shown(s);
  EXPECT_TRUE(PtyRowText(s, 25).substr(35).starts_with("I want a...")) << Shown(s);
  PtySend(s, kKeyLeft);
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return ItemHighlighted(s, layout, 4); })) << Shown(s);
  PtySend(s, kKeyEnter);
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 0");
  ExpectTerminalRestored(s);
}

// What the process has handed to write() so far (/proc/PID/io's wchar).
uint64_t BytesWritten(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  uint64_t value = 0;
  while (in >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

// Whether `pid` writes some of a repaint, more than `before` and the few
// bytes its signal handler writes to wake it, within a fifth of a second:
// time enough for a repaint however loaded the machine.
bool WaitForMoreWritten(pid_t pid, uint64_t before) {
  auto give_up = Clock::now() + std::chrono::milliseconds(200);
  while (BytesWritten(pid) <= before + 64) {
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The terminal stops reading and the program's output fills it; the ending
// signals still end the program, with 255, and the modes as they were.
struct StallCase {
  const char* name;
  int signal;
};
class ReaderStops : public testing::TestWithParam<StallCase> {};

TEST_P(ReaderStops, AnEndingSignalStillEndsTheProgram) {
  TempDir dir;
  PtySession s;
  MenuLayout layout;
  ASSERT_TRUE(StartAtMenu(s, dir, layout)) << Shown(s);
  // Every change of size repaints the whole screen; nobody reads it. Three
  // changes in a row that write nothing: the output is blocked.
  int unwritten = 0;
  for (int i = 0; i < 1000 && unwritten < 3; ++i) {
    uint64_t before = BytesWritten(s.pid);
    PtyResize(s, 25, i % 2 ? 80 : 81);
    unwritten = WaitForMoreWritten(s.pid, before) ? 0 : unwritten + 1;
  }
  ASSERT_EQ(unwritten, 3) << "the output never blocked";
  auto start = Clock::now();
  kill(s.pid, GetParam().signal);
  pollfd child{s.pidfd, POLLIN, 0};
  ASSERT_EQ(poll(&child, 1, kPtyTimeoutMs), 1) << "still running with its output blocked";
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  RecordProperty("ms_to_end", static_cast<int>(took.count()));
  ASSERT_TRUE(PtyWaitExit(s));
  EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
  termios t{};
  ASSERT_TRUE(PtyTermios(s, t));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(ICANON | ECHO | ISIG));
}

INSTANTIATE_TEST_SUITE_P(Signals, ReaderStops,
                         testing::Values(StallCase{"Term", SIGTERM}, StallCase{"Hup", SIGHUP},
                                         StallCase{"Int", SIGINT}),
                         CaseName{});

// vorn-ask --cp437 < keys.bin: a whole request typed before the program
// started, and the end of the file right behind it.
TEST(KeysFromAFile, AWholeRequestIsWrittenAndTheProgramEndsWithZero) {
  TempDir dir, keys_dir;
  RequestAnswers a;
  a.kind = 2;
  a.alias = "Zed";
  a.acronym = "KV";
  a.will_pay = true;
  a.amount = "50";
  a.artist = "me";
  a.kind_answers[0] = "yes";
  a.contact = "555 Oslo";
  std::string keys_file = (keys_dir.path / "keys.bin").string();
  std::ofstream(keys_file, std::ios::binary) << RequestKeys(a);
  PtySession s;
  PtyOptions o = Options(dir, 25, 80);
  o.binary = VORN_ASK_BINARY;  // the product itself, its start-up and all
  o.args = {"--cp437"};
  o.cp437_terminal = true;
  o.stdin_file = keys_file;
  ASSERT_TRUE(PtyStart(s, o));
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 0") << Shown(s);
  ASSERT_EQ(dir.Files(), std::vector<std::string>{ExpectedFileName(a)});
  EXPECT_EQ(dir.Read(ExpectedFileName(a)), ExpectedRequestFile(a));
}

// The same file without its last Enter: every key is taken, then the
// program ends as after a hang-up, at the wait for the missing key.
TEST(KeysFromAFile, EndingTooSoonEndsWith255AndNoFile) {
  TempDir dir, keys_dir;
  RequestAnswers a;
  a.acronym = "ab";
  std::string keys = RequestKeys(a);
  keys.pop_back();
  std::string keys_file = (keys_dir.path / "keys.bin").string();
  std::ofstream(keys_file, std::ios::binary) << keys;
  PtySession s;
  PtyOptions o = Options(dir, 25, 80);
  o.stdin_file = keys_file;
  ASSERT_TRUE(PtyStart(s, o));
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 255");
  // (the final screen has scrolled up a row to leave the shell its line)
  EXPECT_NE(PtyScreenText(s).find("\nWhere can you Be reach At?"), std::string::npos) << Shown(s);
  EXPECT_TRUE(dir.Files().empty());
}

// Without colours every Yes/No selector shows its chosen word in reverse
// video, and only that word.
TEST(Monochrome, TheChosenWordOfEachSelectorIsInReverseVideo) {
  TempDir dir;
  PtySession s;
  TerminalSetup setup;
  setup.env = {"NO_COLOR=1"};
  MenuLayout layout;
  ASSERT_TRUE(StartAtMenu(s, dir, layout, setup)) << Shown(s);
  ASSERT_TRUE(ChooseKind(s, layout, 2)) << Shown(s);
  AnswerField(s, "Your Alias: ", "abc");
  AnswerField(s, "2 Letter acronym for abc :", "ab");
  struct Selector {
    std::string_view question;
    int column;
  };
  for (Selector q : {Selector{"Is it for a board: ", 20}, Selector{"Are you willing to pay: ", 25},
                     Selector{"Is it for a group: ", 20}}) {
    SCOPED_TRACE(std::string(q.question));
    auto chosen = [&](int word) {  // 0 Yes, 1 No
      int yes = q.column, no = q.column + 5;
      bool yes_reversed = PtyReverse(s, 12, yes) && PtyReverse(s, 12, yes + 2);
      bool no_reversed = PtyReverse(s, 12, no) && PtyReverse(s, 12, no + 1);
      return word == 0 ? yes_reversed && !PtyReverse(s, 12, no)
                       : no_reversed && !PtyReverse(s, 12, yes);
    };
    ASSERT_TRUE(PtyWaitUntil(s, [&] {
      return PtyRowText(s, 12).starts_with(q.question) && chosen(0);
    })) << Shown(s);
    PtySend(s, kKeyRight);
    ASSERT_TRUE(PtyWaitUntil(s, [&] { return chosen(1); })) << Shown(s);
    PtySend(s, kKeyEnter);
  }
}

struct ProbeCase {
  const char* name;
  bool cp437_terminal;  // the emulator shows each byte as a glyph of its own
  const char* lang;
  bool answers;  // the emulator's cursor report reaches the program
  bool utf8_chosen;
};
class CharsetProbe : public testing::TestWithParam<ProbeCase> {};

// No --utf8 or --cp437: the terminal's own answer picks the character set,
// whatever the locale says; without an answer the locale does. Seen at the
// start-up's shade cursor, which is a UTF-8 character or a CP437 byte on the
// wire and a shade on the screen either way, and at the screen, which shows
// nothing of the question.
TEST_P(CharsetProbe, TheTerminalsAnswerChoosesWithoutFlags) {
  const ProbeCase& c = GetParam();
  TempDir dir;
  PtySession s;
  PtyOptions o = Options(dir, 25, 80);
  o.cp437_terminal = c.cp437_terminal;
  o.env = {std::string("LANG=") + c.lang};
  o.preamble = std::string(kShellCommand) + "\r\n";
  static const std::regex kReport("\x1b\\[[0-9]+;[0-9]+R");
  if (!c.answers)
    s.to_child = [](std::string_view bytes) {
      return std::regex_replace(std::string(bytes), kReport, "");
    };
  ASSERT_TRUE(PtyStart(s, o));
  ASSERT_TRUE(PtyWaitForOutput(s, "Initializing...")) << Shown(s);
  EXPECT_TRUE(s.transcript.starts_with("\x1b[?25l\r\xc3\xa9\x1b[6n"))
      << "asked before anything is drawn";
  EXPECT_EQ(s.transcript.find("\xe2\x96\x91") != std::string::npos,
            c.utf8_chosen);                                                   // U+2591 in UTF-8
  EXPECT_EQ(s.transcript.find('\xb0') != std::string::npos, !c.utf8_chosen);  // the same in CP437
  // The screen the moment the start-up's last line was written.
  std::string_view last = "Initializing...";
  std::string screen = PtyScreenAfter(s, s.transcript.find(last) + last.size());
  for (std::string_view left : {"\u00e9", "\u251c\u2310", "\u00c3"})
    EXPECT_EQ(screen.find(left), std::string::npos) << screen;
  EXPECT_TRUE(screen.starts_with(std::string(kShellCommand) + " ")) << screen;
  EXPECT_NE(screen.find("\nThis program requires Microsft Windows '95 "), std::string::npos)
      << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CharsetProbe,
    testing::Values(ProbeCase{"Utf8TerminalInTheCLocale", false, "C", true, true},
                    ProbeCase{"Utf8TerminalInAUtf8Locale", false, "C.UTF-8", true, true},
                    ProbeCase{"SingleByteTerminalInAUtf8Locale", true, "C.UTF-8", true, false},
                    ProbeCase{"SilentTerminalInTheCLocale", false, "C", false, false},
                    ProbeCase{"SilentTerminalInAUtf8Locale", true, "C.UTF-8", false, true}),
    CaseName{});

}  // namespace
