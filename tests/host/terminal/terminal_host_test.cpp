// The terminal host on a pseudo-terminal: the program runs in a child
// process with the pty's slave as its terminal; the test plays the user at
// the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/terminal/terminal.h"
#include "host/terminal/terminal_vterm.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "support/named_case.h"
#include "support/pty_fork.h"
#include "support/temp_dir.h"

namespace {

using named_case::PrintTo;

using Program = std::function<void(Machine&)>;

// The host's messages begin with the name its caller gives.
TerminalOptions Named() {
  TerminalOptions options;
  options.program_name = "vorn-ask";
  return options;
}

struct ChildSetup {
  TerminalOptions options = Named();
  std::vector<std::pair<const char*, const char*>> env;  // nullptr value: unset
  int columns = 80, rows = 25;
  bool stdin_is_closed_pipe = false;
  // How the terminal answers the first cursor position request: not at all,
  // or with the column a UTF-8 or a single-byte terminal would have reached
  // after what was written since the last CR; `keys_before` and `keys_after`
  // are typed with the answer.
  enum class Answer { None, Utf8, SingleByte } answer = Answer::None;
  std::string keys_before, keys_after;
};

// A child running RunOnTerminal on a fresh pty.
class PtyChild {
 public:
  PtyChild(const ChildSetup& setup, const Program& program) {
    std::string name;
    EXPECT_TRUE(OpenPty(setup.columns, setup.rows, master_, name));
    slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);  // keeps the pty's modes readable
    tcgetattr(slave_, &modes_before_);
    int err[2];
    EXPECT_EQ(pipe(err), 0);
    pid_ = ForkOnPty(master_, name);
    EXPECT_GE(pid_, 0);
    if (pid_ == 0) {
      if (setup.stdin_is_closed_pipe) {
        int in[2];
        if (pipe(in) != 0) _exit(90);
        close(in[1]);
        dup2(in[0], STDIN_FILENO);
      }
      dup2(err[1], STDERR_FILENO);
      for (auto [var, value] : setup.env) {
        if (value)
          setenv(var, value, 1);
        else
          unsetenv(var);
      }
      int code = 91;
      try {
        code = RunOnTerminal(setup.options, program);
      } catch (const std::exception&) {
        code = 92;
      }
      _exit(code);
    }
    close(err[1]);
    err_ = err[0];
    answer_ = setup.answer;
    keys_before_ = setup.keys_before;
    keys_after_ = setup.keys_after;
  }

  ~PtyChild() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    close(slave_);
    close(err_);
  }

  // Reads the child's output until `text` shows on the screen (or 10 s pass).
  bool WaitFor(const std::u32string& text) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
      if (ScreenText().find(text) != std::u32string::npos) return true;
      if (!ReadSome(100)) break;
    }
    return ScreenText().find(text) != std::u32string::npos;
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Reads what the child has written so far, without waiting.
  void Drain() {
    while (ReadSome(0)) {
    }
  }
  // Waits for the child to end (10 s at most) reading nothing from it, as a
  // caller who stopped reading; its exit code, and how long it took.
  int ExitCodeUnread(std::chrono::milliseconds& took) {
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (std::chrono::steady_clock::now() < start + std::chrono::seconds(10)) {
      if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
        exited_ = true;
        took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the child did not end";
    return -1;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // A new window size, as a user dragging the window makes (SIGWINCH).
  void Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void HangUp() {
    close(master_);
    master_ = -1;
  }

  // Waits for the child to end (10 s at most) and returns its exit code.
  int ExitCode() {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < give_up) {
      if (master_ >= 0) ReadSome(20);
      pid_t done = wait4(pid_, &status, WNOHANG, &usage_);
      if (done == pid_) {
        exited_ = true;
        while (master_ >= 0 && ReadSome(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      if (master_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the child did not end";
    return -1;
  }

  std::u32string ScreenText() const {
    std::u32string all;
    for (int row = 0; row < vt_.Rows(); ++row) all += vt_.term.Row(row, 0, vt_.Columns()) + U"\n";
    return all;
  }
  std::string Errors() {
    std::string s;
    char buf[512];
    for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    return s;
  }

  // The pty's modes now equal those before the run.
  void ExpectModesRestored() {
    termios now{};
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_EQ(now.c_lflag, modes_before_.c_lflag);
    EXPECT_EQ(now.c_iflag, modes_before_.c_iflag);
    EXPECT_EQ(now.c_oflag, modes_before_.c_oflag);
    EXPECT_EQ(now.c_cc[VMIN], modes_before_.c_cc[VMIN]);
  }
  // The terminal ends with its cursor shown and the default pen.
  void ExpectCursorShownAndPenReset() {
    EXPECT_TRUE(vt_.term.cursor_visible);
    size_t reset = output_.rfind("\x1b[0m");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_EQ(output_.find("m", reset + 4), std::string::npos) << "a pen change after the reset";
  }
  double CpuSeconds() const {
    return usage_.ru_utime.tv_sec + usage_.ru_utime.tv_usec / 1e6 + usage_.ru_stime.tv_sec +
           usage_.ru_stime.tv_usec / 1e6;
  }
  const std::string& Output() const { return output_; }
  const VtTerminal& Vt() const { return vt_.term; }

 private:
  struct Screen {
    VtTerminal term{25, 80};
    int Rows() const { return 25; }
    int Columns() const { return 80; }
  };

  bool ReadSome(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return timeout_ms > 0 && !exited_;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, size_t(n));
    vt_.term.Feed(std::string_view(buf, size_t(n)));
    Answer();
    return true;
  }

  void Answer() {
    size_t asked = output_.find("\x1b[6n");
    if (answer_ == ChildSetup::Answer::None || answered_ || asked == std::string::npos) return;
    answered_ = true;
    size_t line = output_.rfind('\r', asked);
    std::string_view shown(output_.data() + line + 1, asked - line - 1);
    size_t cells = shown.size();
    if (answer_ == ChildSetup::Answer::Utf8)
      cells = size_t(
          std::count_if(shown.begin(), shown.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    Type(keys_before_ + "\x1b[1;" + std::to_string(1 + cells) + "R" + keys_after_);
  }

  int master_ = -1, slave_ = -1, err_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  termios modes_before_{};
  rusage usage_{};
  ChildSetup::Answer answer_ = ChildSetup::Answer::None;
  bool answered_ = false;
  std::string keys_before_, keys_after_;
  std::string output_;
  Screen vt_;
};

// Writes "ready", hides the cursor, then shows every key byte it reads as a
// number, until 'q', which halts with 7.
void EchoKeys(Machine& m) {
  WriteText(m, "ready ");
  Registers r;
  r.ax = 0x0100;
  r.cx = 0x2000;
  Intr(m, 0x10, r);
  for (;;) {
    uint8_t key = ReadKey(m);
    if (key == 'q') Halt(7);
    WriteText(m, std::to_string(key) + " ");
  }
}

TEST(TerminalHost, KeysReachTheProgramAndModesComeBack) {
  PtyChild child({}, EchoKeys);
  ASSERT_TRUE(child.WaitFor(U"ready"));
  child.Type("\x1b[A");
  ASSERT_TRUE(child.WaitFor(U"0 72 "));
  child.Type("\x1b");  // a lone Esc, once its timeout passed
  ASSERT_TRUE(child.WaitFor(U"27 "));
  child.Type("\x7f\r\xc3\xa9\x1b[200~");
  ASSERT_TRUE(child.WaitFor(U"8 13 130 "));
  child.Type("q");
  EXPECT_EQ(child.ExitCode(), 7);
  child.ExpectModesRestored();
  child.ExpectCursorShownAndPenReset();
  EXPECT_NE(child.ScreenText().find(U"ready 0 72 27 8 13 130    "), std::u32string::npos)
      << "the final screen stays";
}

struct EndCase {
  const char* name;
  std::function<void(PtyChild&)> end;
  int code;
};
class EndingPaths : public testing::TestWithParam<EndCase> {};

TEST_P(EndingPaths, RestoreTheTerminal) {
  PtyChild child({}, EchoKeys);
  ASSERT_TRUE(child.WaitFor(U"ready"));
  GetParam().end(child);
  EXPECT_EQ(child.ExitCode(), GetParam().code);
  child.ExpectModesRestored();
  child.ExpectCursorShownAndPenReset();
  EXPECT_NE(child.ScreenText().find(U"ready"), std::u32string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndingPaths,
    testing::Values(EndCase{"CtrlC",
                            [](PtyChild& c) {
                              c.Type(
                                  "12\x03"
                                  "3");
                            },
                            255},
                    EndCase{"Sigterm", [](PtyChild& c) { c.Signal(SIGTERM); }, 255},
                    EndCase{"Sighup", [](PtyChild& c) { c.Signal(SIGHUP); }, 255},
                    EndCase{"Sigint", [](PtyChild& c) { c.Signal(SIGINT); }, 255}),
    CaseName{});

// A program that reads no keys: typing far beyond what any buffer keeps
// still leaves Ctrl-C heard.
TEST(TerminalHost, CtrlCAfterAFloodOfKeys) {
  PtyChild child({}, [](Machine& m) {
    WriteText(m, "busy");
    Delay(m, 60000);
    Halt(0);
  });
  ASSERT_TRUE(child.WaitFor(U"busy"));
  child.Type(std::string(20000, 'a') + "\x03");
  EXPECT_EQ(child.ExitCode(), 255);
  child.ExpectModesRestored();
}

TEST(TerminalHost, RunErrorEndsWithItsCodeAndReport) {
  PtyChild child({}, [](Machine& m) {
    WriteText(m, "writing");
    RunError(m, 101, {0x1234, 0x0056});
  });
  EXPECT_EQ(child.ExitCode(), 101);
  child.ExpectModesRestored();
  child.ExpectCursorShownAndPenReset();
  EXPECT_NE(child.ScreenText().find(U"Runtime error 101 at 1234:0056."), std::u32string::npos);
}

TEST(TerminalHost, ExceptionStillRestoresTheTerminal) {
  PtyChild child({}, [](Machine& m) {
    WriteText(m, "failing");
    Registers r;
    r.ax = 0x0100;
    r.cx = 0x2000;
    Intr(m, 0x10, r);
    Delay(m, 1);
    throw std::runtime_error("broken");
  });
  EXPECT_EQ(child.ExitCode(), 92);
  child.ExpectModesRestored();
  child.ExpectCursorShownAndPenReset();
  EXPECT_NE(child.ScreenText().find(U"failing"), std::u32string::npos);
}

// The caller has gone: the program ends at once, as by a break, and goes no
// further.
TEST(TerminalHost, HangUpEndsTheProgram) {
  PtyChild child({}, EchoKeys);
  ASSERT_TRUE(child.WaitFor(U"ready"));
  child.HangUp();
  EXPECT_EQ(child.ExitCode(), 255);
}

TEST(TerminalHost, EndOfInputEndsTheProgram) {
  ChildSetup setup;
  setup.stdin_is_closed_pipe = true;
  PtyChild child(setup, [](Machine& m) {
    WriteText(m, "waiting");
    Delay(m, 60000);
    WriteText(m, " went on");
    Halt(0);
  });
  EXPECT_EQ(child.ExitCode(), 255);
  EXPECT_NE(child.ScreenText().find(U"waiting"), std::u32string::npos);
  EXPECT_EQ(child.ScreenText().find(U"went on"), std::u32string::npos);
}

TEST(TerminalHost, WaitsDoNotSpin) {
  PtyChild child({}, [](Machine& m) {
    WriteText(m, "pausing");
    Delay(m, 400);
    WriteText(m, " reading");
    ReadKey(m);
    Halt(0);
  });
  ASSERT_TRUE(child.WaitFor(U"reading"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  child.Type("x");
  EXPECT_EQ(child.ExitCode(), 0);
  // 700 ms of waiting; a busy wait would burn most of it.
  EXPECT_LT(child.CpuSeconds(), 0.2);
}

// A caller who stops reading: the output's stall ends the run, and the final
// screen, which finds no room either, takes it past the stall by less than a
// second.
TEST(TerminalHost, ACallerWhoStopsReadingEndsTheRunWithinOneStall) {
  constexpr uint64_t kStallMs = 2000;
  ChildSetup setup;
  setup.options.output_stall_ns = kStallMs * 1'000'000;
  PtyChild child(setup, [](Machine& m) {
    for (int frame = 0;; ++frame) {
      GotoXY(m, 1, 1);
      for (int row = 1; row <= 24; ++row)
        WriteText(m, std::string(79, static_cast<char>('a' + (frame + row) % 26)) + "\r\n");
      Delay(m, 1);
    }
  });
  std::chrono::milliseconds took{};
  EXPECT_EQ(child.ExitCodeUnread(took), 255);
  EXPECT_GE(took.count(), int64_t{kStallMs});
  EXPECT_LT(took.count(), int64_t{kStallMs} + 1000) << "a second stall for the final screen";
}

// Sizes a link tells: 'W' switches between 80x25 and 81x25, 'H' says
// 65535x65535; other bytes are keys.
struct SizeLink : TerminalLink {
  int columns = 80, rows = 25;
  bool news = false;
  void FromCaller(std::string_view bytes, std::string& keys, std::string&) override {
    for (char c : bytes) {
      if (c == 'W' || c == 'H') {
        news = true;
        columns = c == 'H' ? 65535 : columns == 80 ? 81 : 80;
        rows = c == 'H' ? 65535 : 25;
      } else {
        keys.push_back(c);
      }
    }
  }
  void ToCaller(std::string_view bytes, std::string& wire) override { wire.append(bytes); }
  bool NewWindowSize(int& c, int& r) override {
    if (!news) return false;
    news = false;
    c = columns;
    r = rows;
    return true;
  }
};

// A full screen of text, then each key but 'q' shown as "got K" on row 25.
void ScreenAndKeys(Machine& m) {
  for (int row = 1; row <= 24; ++row) {
    GotoXY(m, 1, row);
    TextColor(m, static_cast<uint8_t>(1 + row % 15));
    WriteText(m, std::string(80, static_cast<char>('A' + row)));
  }
  GotoXY(m, 1, 25);
  WriteText(m, "ready");
  for (uint8_t key; (key = ReadKey(m)) != 'q';) {
    GotoXY(m, 1, 25);
    WriteText(m, std::string("got ") + static_cast<char>(key));
  }
  Halt(0);
}

// Ten thousand sizes told one by one make no more than a repaint a frame.
TEST(TerminalHost, ASizeStormRepaintsOnceAFrame) {
  static SizeLink link;
  ChildSetup setup;
  setup.options.link = &link;
  setup.options.fixed_screen = true;
  PtyChild child(setup, ScreenAndKeys);
  ASSERT_TRUE(child.WaitFor(U"ready"));
  size_t before = child.Output().size();
  child.Type("W1");
  ASSERT_TRUE(child.WaitFor(U"got 1"));
  const size_t repaint = child.Output().size() - before;
  ASSERT_GT(repaint, size_t{80 * 24}) << "a size told repaints the screen";

  before = child.Output().size();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10000; ++i) {
    child.Type("W");
    if (i % 100 == 0) child.Drain();
  }
  child.Type("2");
  ASSERT_TRUE(child.WaitFor(U"got 2"));
  double frames =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 0.014268;
  size_t sent = child.Output().size() - before;
  EXPECT_LE(double(sent), 3 * double(repaint) * (frames + 2))
      << frames << " frames, repaint " << repaint;
  child.Type("q");
  EXPECT_EQ(child.ExitCode(), 0);
}

// A size told before anything is drawn is clamped before the first clear
// scrolls the terminal's old text out.
TEST(TerminalHost, AHugeSizeToldScrollsNoMoreThanATallTerminal) {
  static SizeLink link;
  ChildSetup setup;
  setup.options.link = &link;
  setup.options.fixed_screen = true;
  PtyChild child(setup, [](Machine& m) {
    WriteText(m, "start");
    ReadKey(m);
    ClrScr(m);
    WriteText(m, "cleared");
    ReadKey(m);
    Halt(0);
  });
  ASSERT_TRUE(child.WaitFor(U"start"));
  child.Type("Hk");
  ASSERT_TRUE(child.WaitFor(U"cleared"));
  child.Type("q");
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_LE(std::count(child.Output().begin(), child.Output().end(), '\n'), 1100)
      << "65535 rows scrolled";
}

struct SizeCase {
  int columns, rows;
  const char* asked;  // the resize request the terminal gets; nullptr: none
};

// A terminal smaller than the screen is asked to grow, never to shrink;
// this one does not answer, and with keys from elsewhere there is nobody to
// wait for, so the program ends before drawing anything.
TEST(TerminalHost, TerminalSmallerThan80x25IsAskedToGrowAndRefusedWhenItDoesNot) {
  const SizeCase cases[] = {{79, 25, "\x1b[8;25;80t"}, {80, 24, "\x1b[8;25;80t"},
                            {40, 10, "\x1b[8;25;80t"}, {100, 20, "\x1b[8;25;100t"},
                            {60, 30, "\x1b[8;30;80t"}, {80, 25, nullptr},
                            {100, 30, nullptr},        {132, 50, nullptr}};
  for (const SizeCase& c : cases) {
    ChildSetup setup;
    setup.columns = c.columns;
    setup.rows = c.rows;
    setup.stdin_is_closed_pipe = true;
    PtyChild child(setup, [](Machine& m) {
      WriteText(m, "drawn");
      Halt(3);
    });
    int code = child.ExitCode();
    std::string errors = child.Errors();
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    if (!c.asked) {
      EXPECT_EQ(code, 3);
      EXPECT_EQ(errors, "");
      EXPECT_EQ(child.Output().find("\x1b[8;"), std::string::npos) << "asked to resize";
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(child.Output(), c.asked);
      EXPECT_NE(errors.find("80x25"), std::string::npos) << errors;
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
      child.ExpectModesRestored();
    }
  }
}

struct WaitEnd {
  const char* name;
  std::function<void(PtyChild&)> end;
  int code;
};
class SmallTerminalWithAUser : public testing::TestWithParam<WaitEnd> {};

// With a user at the terminal, one that does not grow in time gets a line
// naming the size needed (again after every size it takes) and is waited
// for, without spinning, until it is large enough or the user gives up.
TEST_P(SmallTerminalWithAUser, IsToldTheSizeNeededAndWaitedFor) {
  ChildSetup setup;
  setup.rows = 24;
  PtyChild child(setup, [](Machine& m) {
    WriteText(m, "drawn");
    Halt(3);
  });
  ASSERT_TRUE(
      child.WaitFor(U"vorn-ask needs a window of 80x25; this one is 80x24; waiting (Ctrl-C ends)"))
      << child.Output();
  child.Resize(90, 24);
  ASSERT_TRUE(child.WaitFor(U"vorn-ask needs a window of 80x25; this one is 90x24; waiting"))
      << child.Output();
  EXPECT_EQ(child.ScreenText().find(U"80x24"), std::u32string::npos) << "the line is replaced";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  GetParam().end(child);
  EXPECT_EQ(child.ExitCode(), GetParam().code);
  EXPECT_LT(child.CpuSeconds(), 0.2) << "a busy wait";
  child.ExpectModesRestored();
  std::u32string screen = child.ScreenText();
  if (GetParam().code == 3) {
    EXPECT_NE(screen.find(U"drawn"), std::u32string::npos);
    EXPECT_EQ(screen.find(U"needs a window"), std::u32string::npos) << "the line is erased";
  } else {
    EXPECT_EQ(screen.find(U"drawn"), std::u32string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SmallTerminalWithAUser,
    testing::Values(WaitEnd{"Grows", [](PtyChild& c) { c.Resize(80, 25); }, 3},
                    WaitEnd{"GrowsBeyond", [](PtyChild& c) { c.Resize(100, 40); }, 3},
                    WaitEnd{"CtrlC", [](PtyChild& c) { c.Type("\x03"); }, 255},
                    WaitEnd{"Sigterm", [](PtyChild& c) { c.Signal(SIGTERM); }, 255},
                    WaitEnd{"Sighup", [](PtyChild& c) { c.Signal(SIGHUP); }, 255}),
    CaseName{});

struct ProbeCase {
  const char* name;
  ChildSetup::Answer answer;
  const char* lang;
  TerminalOptions::Charset charset;
  std::string keys_before, keys_after;
  std::string shaded;  // how a shade cell reaches the terminal
};
class CharsetProbe : public testing::TestWithParam<ProbeCase> {};

// Without an option the terminal is asked; its answer beats the locale, no
// answer leaves the locale's word, and keys typed around the answer reach
// the program in order. Nothing of the question stays on the screen.
TEST_P(CharsetProbe, TheTerminalsAnswerChoosesTheCharacterSet) {
  const ProbeCase& c = GetParam();
  ChildSetup setup;
  setup.options.charset = c.charset;
  setup.env = {{"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}, {"LANG", c.lang}, {"TERM", "xterm"}};
  setup.answer = c.answer;
  setup.keys_before = c.keys_before;
  setup.keys_after = c.keys_after;
  const size_t keys = c.keys_before.size() + c.keys_after.size();
  PtyChild child(setup, [keys](Machine& m) {
    WriteText(m, "\xb1 ");
    for (size_t k = 0; k < keys; ++k) WriteText(m, std::string(1, static_cast<char>(ReadKey(m))));
    Halt(0);
  });
  EXPECT_EQ(child.ExitCode(), 0);
  const std::string& out = child.Output();
  const std::string typed = c.keys_before + c.keys_after;
  EXPECT_NE(out.find(c.shaded + (typed.empty() ? "" : " " + typed)), std::string::npos) << out;
  const bool asked = c.charset == TerminalOptions::Charset::Auto;
  EXPECT_EQ(out.find("\x1b[6n") != std::string::npos, asked);
  EXPECT_EQ(child.ScreenText().find(U"\u00e9"), std::u32string::npos) << "the question stayed";
  EXPECT_TRUE(child.Vt().cursor_visible);
  child.ExpectModesRestored();
}

using Answer = ChildSetup::Answer;
const auto kAuto = TerminalOptions::Charset::Auto;
INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetProbe,
    testing::Values(
        ProbeCase{"Utf8TerminalCLocale", Answer::Utf8, "C", kAuto, "", "", "\u2592"},
        ProbeCase{"SingleByteTerminalUtf8Locale", Answer::SingleByte, "C.UTF-8", kAuto, "", "",
                  "\xb1"},
        ProbeCase{"NoAnswerCLocale", Answer::None, "C", kAuto, "", "", "\xb1"},
        ProbeCase{"NoAnswerUtf8Locale", Answer::None, "C.UTF-8", kAuto, "", "", "\u2592"},
        ProbeCase{"KeysAroundTheAnswer", Answer::Utf8, "C", kAuto, "ab", "cd", "\u2592"},
        ProbeCase{"KeysAroundASingleByteAnswer", Answer::SingleByte, "C.UTF-8", kAuto, "x", "yz",
                  "\xb1"},
        ProbeCase{"OptionAsksNothing", Answer::SingleByte, "C.UTF-8",
                  TerminalOptions::Charset::Utf8, "", "", "\u2592"}),
    CaseName{});

struct EnvCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;
  TerminalOptions::Charset charset;
  uint8_t mode;        // the video mode the program finds
  std::string shaded;  // how a shade cell reaches the terminal
  bool truecolour;
};
class Environment : public testing::TestWithParam<EnvCase> {};

TEST_P(Environment, ChoosesCharsetAndColours) {
  const EnvCase& c = GetParam();
  ChildSetup setup;
  setup.options.charset = c.charset;
  setup.env = {{"LC_ALL", nullptr},   {"LC_CTYPE", nullptr}, {"LANG", "C.UTF-8"},
               {"NO_COLOR", nullptr}, {"TERM", "xterm"},     {"COLORTERM", nullptr}};
  for (auto kv : c.env) setup.env.push_back(kv);
  PtyChild child(setup, [](Machine& m) {
    SetTextAttr(m, 0x1E);
    WriteText(m, "\xb1");
    Halt(m.memory[kBdaVideoMode]);
  });
  EXPECT_EQ(child.ExitCode(), c.mode);
  EXPECT_NE(child.Output().find(c.shaded), std::string::npos);
  EXPECT_EQ(child.Output().find("38;2;") != std::string::npos, c.truecolour);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Environment,
    testing::Values(
        EnvCase{"utf8_locale", {}, TerminalOptions::Charset::Auto, 3, "\u2592", false},
        EnvCase{"named_but_missing_utf8_locale",
                {{"LANG", "xx_YY.UTF-8"}},
                TerminalOptions::Charset::Auto,
                3,
                "\u2592",
                false},
        EnvCase{"c_locale", {{"LANG", "C"}}, TerminalOptions::Charset::Auto, 3, "\xb1", false},
        EnvCase{"lc_all_wins", {{"LC_ALL", "C"}}, TerminalOptions::Charset::Auto, 3, "\xb1", false},
        EnvCase{"cp437_option", {}, TerminalOptions::Charset::Cp437, 3, "\xb1", false},
        EnvCase{"utf8_option", {{"LANG", "C"}}, TerminalOptions::Charset::Utf8, 3, "\u2592", false},
        EnvCase{
            "no_color", {{"NO_COLOR", "1"}}, TerminalOptions::Charset::Auto, 7, "\u2592", false},
        EnvCase{"empty_no_color",
                {{"NO_COLOR", ""}},
                TerminalOptions::Charset::Auto,
                3,
                "\u2592",
                false},
        EnvCase{"no_term", {{"TERM", nullptr}}, TerminalOptions::Charset::Auto, 7, "\u2592", false},
        EnvCase{"vt100_has_no_colours",
                {{"TERM", "vt100"}},
                TerminalOptions::Charset::Auto,
                7,
                "\u2592",
                false},
        EnvCase{"unknown_term",
                {{"TERM", "no-such-terminal"}},
                TerminalOptions::Charset::Auto,
                3,
                "\u2592",
                false},
        EnvCase{"truecolor",
                {{"COLORTERM", "truecolor"}},
                TerminalOptions::Charset::Auto,
                3,
                "\u2592",
                true},
        EnvCase{
            "24bit", {{"COLORTERM", "24bit"}}, TerminalOptions::Charset::Auto, 3, "\u2592", true}),
    CaseName{});

// A terminal that cannot move its cursor is refused with one line before
// anything is written to it; one whose terminfo entry can, or that terminfo
// does not know, is served.
TEST(TerminalHost, ATerminalThatCannotMoveItsCursorIsRefused) {
  TempDir terminfo;
  const std::string entries = terminfo.path / "entries";
  FILE* source = std::fopen(entries.c_str(), "w");
  ASSERT_NE(source, nullptr);
  std::fputs(
      "nocup|a printing terminal,\n\tcols#80, lines#25, bel=^G, cr=\\r,\n"
      "withcup|a terminal that can,\n\tcols#80, lines#25, cr=\\r, cup=\\E[%i%p1%d;%p2%dH,\n",
      source);
  std::fclose(source);
  const std::string compile = "tic -o '" + terminfo.path.string() + "' '" + entries + "' 2>&1";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  struct Case {
    const char* term;
    bool refused;
  };
  for (Case c : {Case{"dumb", true}, Case{"nocup", true}, Case{"withcup", false},
                 Case{"no-such-terminal", false}}) {
    SCOPED_TRACE(c.term);
    ChildSetup setup;
    setup.options.charset = TerminalOptions::Charset::Utf8;
    setup.env = {{"TERM", c.term}, {"TERMINFO", terminfo.path.c_str()}};
    PtyChild child(setup, [](Machine& m) {
      WriteText(m, "drawn");
      Halt(3);
    });
    EXPECT_EQ(child.ExitCode(), c.refused ? 1 : 3);
    std::string errors = child.Errors();
    if (c.refused) {
      EXPECT_EQ(errors, "vorn-ask: this terminal (TERM=" + std::string(c.term) +
                            ") cannot move its cursor; set TERM to the terminal's type\n");
      EXPECT_EQ(child.Output(), "");
      child.ExpectModesRestored();
    } else {
      EXPECT_EQ(errors, "");
      EXPECT_NE(child.ScreenText().find(U"drawn"), std::u32string::npos);
    }
  }
}

}  // namespace
