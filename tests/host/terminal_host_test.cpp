// The terminal host on a pseudo-terminal: the program runs in a child
// process with the pty's slave as its terminal; the test plays the user at
// the master side.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/terminal.h"
#include "host/terminal_vterm.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

using Program = std::function<void(Machine&)>;

// The defaults give an 80x25 pty, the smallest size the host takes without asking for more. The
// environment changes are made in the child after the fork, so the test process keeps its own.
struct ChildSetup {
  TerminalOptions options;
  std::vector<std::pair<const char*, const char*>> env;  // nullptr value: unset
  int columns = 80, rows = 25;
  bool stdin_is_closed_pipe = false;
};

// A child running RunOnTerminal on a fresh pty.
class PtyChild {
 public:
  // The program runs in a forked copy of the test process, so what it writes to captured variables
  // never reaches the test. Results come back only as terminal output, stderr text and the exit
  // code.
  PtyChild(const ChildSetup& setup, const Program& program) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    std::string name = ptsname(master_);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(setup.columns);
    ws.ws_row = static_cast<unsigned short>(setup.rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);  // keeps the pty's modes readable
    // Taken before the fork, while the child cannot yet have changed anything; ExpectModesRestored
    // compares against this.
    tcgetattr(slave_, &modes_before_);
    int err[2];
    EXPECT_EQ(pipe(err), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // The order matters: a new session has no controlling terminal, and the open that follows,
      // without O_NOCTTY, then makes the pty the child's own. Closing the master can so hang up
      // the child.
      setsid();
      int tty = open(name.c_str(), O_RDWR);  // the controlling terminal
      dup2(tty, STDOUT_FILENO);
      if (setup.stdin_is_closed_pipe) {
        int in[2];
        if (pipe(in) != 0) _exit(90);
        // With its only write end closed and nothing written, the pipe reads as end of input from
        // the first read on.
        close(in[1]);
        dup2(in[0], STDIN_FILENO);
      } else {
        dup2(tty, STDIN_FILENO);
      }
      dup2(err[1], STDERR_FILENO);
      // The child inherits the master too. If it kept this copy, HangUp in the parent would not
      // close the last one and the terminal would not hang up.
      close(master_);
      // Applied in order, so a later entry for the same variable overrides an earlier one.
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
        // Marks an exception that came out of RunOnTerminal, apart from the codes the programs
        // here halt with.
        code = 92;
      }
      // Leaves without running the exit handlers and static destructors copied from the test
      // process.
      _exit(code);
    }
    // The parent must give up its write end, or Errors would never see the end of the pipe.
    close(err[1]);
    err_ = err[0];
  }

  ~PtyChild() {
    // Reached with a live child when a failed assertion leaves the test early. Once ExitCode has
    // reaped the child, its pid may belong to another process and must not be signalled.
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
      // Looks before reading, as earlier reads may already have brought the text. Text still on
      // the screen from before matches at once, so each wait needs text that is new.
      if (ScreenText().find(text) != std::u32string::npos) return true;
      if (!ReadSome(100)) break;
    }
    return ScreenText().find(text) != std::u32string::npos;
  }

  void Type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void Signal(int sig) { kill(pid_, sig); }
  void HangUp() {
    close(master_);
    // The -1 keeps the destructor from closing it twice and tells ExitCode to stop reading.
    master_ = -1;
  }

  // Waits for the child to end (10 s at most) and returns its exit code.
  int ExitCode() {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < give_up) {
      // Keeps draining the output, so that a child with much to write does not block on a full pty
      // and never end. The timeout also paces the loop.
      if (master_ >= 0) ReadSome(20);
      pid_t done = wait4(pid_, &status, WNOHANG, &usage_);
      if (done == pid_) {
        exited_ = true;
        // Fetches what the child wrote just before it ended. With a timeout of 0 ReadSome returns
        // false as soon as nothing is waiting, which ends the loop.
        while (master_ >= 0 && ReadSome(0)) {}
        // Death by a signal comes back negative: an unhandled SIGTERM (15) gives -15, which no
        // exit code from 0 to 255 can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      if (master_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the child did not end";
    return -1;
  }

  // Untouched cells read as spaces and each row ends in a newline, so a search finds only text
  // that lies within one row.
  std::u32string ScreenText() const {
    std::u32string all;
    for (int row = 0; row < vt_.Rows(); ++row) all += vt_.term.Row(row, 0, vt_.Columns()) + U"\n";
    return all;
  }
  // Blocks until the write end is closed, so call it after ExitCode. It empties the pipe: a second
  // call returns nothing.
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
    // The reset is 4 bytes long, so the search for a later 'm' starts right behind it. An 'm' in
    // plain text counts as well, so the reset must also follow the last text that has one.
    size_t reset = output_.rfind("\x1b[0m");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_EQ(output_.find("m", reset + 4), std::string::npos) << "a pen change after the reset";
  }
  // User plus system time of the child, in seconds. It is zero until ExitCode has reaped the
  // child, for wait4 fills it in.
  double CpuSeconds() const {
    return usage_.ru_utime.tv_sec + usage_.ru_utime.tv_usec / 1e6 + usage_.ru_stime.tv_sec +
           usage_.ru_stime.tv_usec / 1e6;
  }
  const std::string& Output() const { return output_; }
  const VtTerminal& Vt() const { return vt_.term; }

 private:
  // Stays 80x25 whatever size ChildSetup gives the pty; the tests with other sizes look at the raw
  // output instead.
  struct Screen {
    VtTerminal term{25, 80};
    int Rows() const { return 25; }
    int Columns() const { return 80; }
  };

  // True means "carry on": bytes arrived, or a positive timeout passed quietly with the child not
  // yet reaped. False means the read failed or, with a timeout of 0, that nothing was waiting.
  bool ReadSome(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return timeout_ms > 0 && !exited_;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, size_t(n));
    vt_.term.Feed(std::string_view(buf, size_t(n)));
    return true;
  }

  int master_ = -1, slave_ = -1, err_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  termios modes_before_{};
  rusage usage_{};
  std::string output_;
  Screen vt_;
};

// Writes "ready", hides the cursor, then shows every key byte it reads as a
// number, until 'q', which halts with 7.
void EchoKeys(Machine& m) {
  WriteText(m, "ready ");
  // Function 1 of interrupt 10h sets the cursor shape, and bit 5 of CH (0x20) hides it. The
  // emulator starts with a visible cursor, so without this the check that the host shows it again
  // would prove nothing.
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
  // An extended key reads as two bytes, 0 and then the scan code, so Up shows as "0 72".
  child.Type("\x1b[A");
  ASSERT_TRUE(child.WaitFor(U"0 72 "));
  child.Type("\x1b");  // a lone Esc, once its timeout passed
  ASSERT_TRUE(child.WaitFor(U"27 "));
  // Sent only after 27 has shown, or the Esc could join these bytes as a sequence. DEL becomes 8,
  // Return 13, and C3 A9 (é) is 0x82 = 130 in CP437. The last sequence must give no key: the
  // blanks after 130 in the final check show that.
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

// The literal is split because "\x033" would be one hex escape, the character '3'. All four ways
// must end in 255, an exit of the host's own; an unhandled SIGINT would give -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndingPaths,
    testing::Values(EndCase{"CtrlC", [](PtyChild& c) { c.Type("12\x03" "3"); }, 255},
                    EndCase{"Sigterm", [](PtyChild& c) { c.Signal(SIGTERM); }, 255},
                    EndCase{"Sighup", [](PtyChild& c) { c.Signal(SIGHUP); }, 255},
                    EndCase{"Sigint", [](PtyChild& c) { c.Signal(SIGINT); }, 255}), CaseName{});

// A program that reads no keys: typing far beyond what any buffer keeps
// still leaves Ctrl-C heard.
TEST(TerminalHost, CtrlCAfterAFloodOfKeys) {
  PtyChild child({}, [](Machine& m) {
    WriteText(m, "busy");
    // A minute, well beyond the 10 s ExitCode allows, so the program cannot end by reaching its
    // Halt(0).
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
  // 92 comes from the catch in the child, so the exception must pass out of RunOnTerminal as well
  // as leave the terminal restored.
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
  // The default action of SIGHUP would show as -1; 255 means the host ended the program itself.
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
  // The break must come out of the Delay; had the wait merely been cut short, the next text would
  // show.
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
  // Holds the child in ReadKey, so that the key wait is measured as well as the 400 ms Delay. The
  // CPU limit also has to cover the child's start and end.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  child.Type("x");
  EXPECT_EQ(child.ExitCode(), 0);
  // 700 ms of waiting; a busy wait would burn most of it.
  EXPECT_LT(child.CpuSeconds(), 0.2);
}

struct SizeCase {
  int columns, rows;
  const char* asked;  // the resize request the terminal gets; nullptr: none
};

// A terminal smaller than the screen is asked to grow, never to shrink;
// this one does not answer, so the program ends before drawing anything.
TEST(TerminalHost, TerminalSmallerThan80x25IsAskedToGrowAndRefusedWhenItDoesNot) {
  // The request names rows first, then columns, each the larger of the terminal's own and 25 or
  // 80: 100x20 asks for 25;100, and 60x30 for 30;80.
  const SizeCase cases[] = {{79, 25, "\x1b[8;25;80t"}, {80, 24, "\x1b[8;25;80t"}, {40, 10, "\x1b[8;25;80t"},
                            {100, 20, "\x1b[8;25;100t"}, {60, 30, "\x1b[8;30;80t"}, {80, 25, nullptr},
                            {100, 30, nullptr}, {132, 50, nullptr}};
  for (const SizeCase& c : cases) {
    ChildSetup setup;
    setup.columns = c.columns;
    setup.rows = c.rows;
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
      // Equality, not a search: beyond the request not one byte may reach the terminal.
      EXPECT_EQ(child.Output(), c.asked);
      EXPECT_NE(errors.find("80x25"), std::string::npos) << errors;
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
      child.ExpectModesRestored();
    }
  }
}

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
  // Clears what the tester's own environment might hold. The case's entries go behind these and
  // win: for c_locale LANG is first C.UTF-8, then C.
  setup.env = {{"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}, {"LANG", "C.UTF-8"}, {"NO_COLOR", nullptr},
               {"TERM", "xterm"}, {"COLORTERM", nullptr}};
  for (auto kv : c.env) setup.env.push_back(kv);
  PtyChild child(setup, [](Machine& m) {
    // Yellow on blue, so that there is a colour to send. The shade goes out as the bare byte B1 or
    // as E2 96 92 in UTF-8, which holds no B1, so neither form can pass for the other.
    SetTextAttr(m, 0x1E);
    WriteText(m, "\xb1");
    // The child's memory is out of the test's reach, so the video mode travels back as the exit
    // code.
    Halt(m.memory[kBdaVideoMode]);
  });
  EXPECT_EQ(child.ExitCode(), c.mode);
  EXPECT_NE(child.Output().find(c.shaded), std::string::npos);
  EXPECT_EQ(child.Output().find("38;2;") != std::string::npos, c.truecolour);
}

// Mode 3 is colour text, 7 monochrome. The less obvious rules: an empty NO_COLOR counts as unset,
// an unknown TERM still gets colours, and a UTF-8 locale that is not installed still selects
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Environment,
    testing::Values(
        EnvCase{"utf8_locale", {}, TerminalOptions::Charset::Auto, 3, "\u2592", false},
        EnvCase{"named_but_missing_utf8_locale", {{"LANG", "xx_YY.UTF-8"}}, TerminalOptions::Charset::Auto, 3, "\u2592", false},
        EnvCase{"c_locale", {{"LANG", "C"}}, TerminalOptions::Charset::Auto, 3, "\xb1", false},
        EnvCase{"lc_all_wins", {{"LC_ALL", "C"}}, TerminalOptions::Charset::Auto, 3, "\xb1", false},
        EnvCase{"cp437_option", {}, TerminalOptions::Charset::Cp437, 3, "\xb1", false},
        EnvCase{"utf8_option", {{"LANG", "C"}}, TerminalOptions::Charset::Utf8, 3, "\u2592", false},
        EnvCase{"no_color", {{"NO_COLOR", "1"}}, TerminalOptions::Charset::Auto, 7, "\u2592", false},
        EnvCase{"empty_no_color", {{"NO_COLOR", ""}}, TerminalOptions::Charset::Auto, 3, "\u2592", false},
        EnvCase{"dumb", {{"TERM", "dumb"}}, TerminalOptions::Charset::Auto, 7, "\u2592", false},
        EnvCase{"no_term", {{"TERM", nullptr}}, TerminalOptions::Charset::Auto, 7, "\u2592", false},
        EnvCase{"vt100_has_no_colours", {{"TERM", "vt100"}}, TerminalOptions::Charset::Auto, 7, "\u2592", false},
        EnvCase{"unknown_term", {{"TERM", "no-such-terminal"}}, TerminalOptions::Charset::Auto, 3, "\u2592", false},
        EnvCase{"truecolor", {{"COLORTERM", "truecolor"}}, TerminalOptions::Charset::Auto, 3, "\u2592", true},
        EnvCase{"24bit", {{"COLORTERM", "24bit"}}, TerminalOptions::Charset::Auto, 3, "\u2592", true}),
    CaseName{});

}  // namespace
