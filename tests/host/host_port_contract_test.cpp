// What every host promises the machine (HostPort in platform/machine.h),
// checked on each host that runs natively: the headless host, the terminal
// host on a pseudo-terminal and the window host on a private Xvfb. The web
// host builds only with emscripten and runs only in a browser, so it is not
// among them.
//
// The program under test drives the user at the other end through User, so
// each step happens at a known point of the program; on the terminal the
// program runs in a child process and its User asks this side to act.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "host/headless/headless.h"
#include "host/terminal/terminal.h"
#include "host/window/window.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "support/halt_code.h"
#include "support/named_case.h"
#include "support/pty_fork.h"
#include "support/scoped_env.h"
#include "support/xvfb.h"

namespace {

using named_case::PrintTo;

// The user, as the program under test drives it; each call returns once the
// host has been handed what the user did.
struct User {
  virtual ~User() = default;
  virtual void Type(const std::string& keys) = 0;
  virtual void Leave() = 0;  // the end of input
  virtual void Break() = 0;  // Ctrl-C
  // What the program saw, for the test to compare.
  virtual void Note(const std::string& what) = 0;
};

using Program = std::function<void(Machine&, User&)>;

struct Outcome {
  int code = -1;
  std::string notes;  // each note followed by ';'
  double seconds = 0;
};

constexpr int64_t kSecondNs = 1'000'000'000;

// --- the hosts ----------------------------------------------------------------

struct HeadlessUser : User {
  Machine& m;
  HeadlessHost& host;
  std::string notes;
  HeadlessUser(Machine& machine, HeadlessHost& h) : m(machine), host(h) {}
  void Type(const std::string& keys) override { ScriptKeys(host, keys, ClockNow(m)); }
  void Leave() override {}  // a script that has run out is the end of input
  void Break() override { ADD_FAILURE() << "the headless host has no break key"; }
  void Note(const std::string& what) override { notes += what + ";"; }
};

Outcome RunHeadless(const Program& program) {
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  HeadlessUser user(m, host);
  Outcome out;
  out.code = HaltCode([&] { program(m, user); });
  out.notes = user.notes;
  return out;
}

// In the child: each request is a line on `ask`, answered by one byte on
// `done` once this side has acted; a note needs no answer.
struct PipeUser : User {
  int ask, done;
  PipeUser(int a, int d) : ask(a), done(d) {}
  // The host's signal handlers may cut either call short (a hang-up does).
  void Request(char what, const std::string& text, bool answered) {
    std::string line = what + text + "\n";
    ssize_t n;
    while ((n = write(ask, line.data(), line.size())) < 0 && errno == EINTR) {
    }
    if (n != ssize_t(line.size())) _exit(93);
    char ack;
    while (answered && (n = read(done, &ack, 1)) < 0 && errno == EINTR) {
    }
    if (answered && n != 1) _exit(94);
  }
  void Type(const std::string& keys) override { Request('T', keys, true); }
  void Leave() override { Request('L', "", true); }
  void Break() override { Request('T', "\x03", true); }
  void Note(const std::string& what) override { Request('N', what, false); }
};

// The terminal host in a child process on a fresh 80x25 pty, this side at
// the master playing the user until the child ends (30 s at most).
Outcome RunOnPty(const Program& program) {
  Outcome out;
  int ask[2], done[2];
  if (pipe(ask) != 0 || pipe(done) != 0) {
    ADD_FAILURE() << "no pipe";
    return out;
  }
  int master = -1;
  std::string name;
  pid_t pid = OpenPty(80, 25, master, name) ? ForkOnPty(master, name) : -1;
  if (pid < 0) {
    ADD_FAILURE() << "no pty";
    return out;
  }
  if (pid == 0) {
    close(ask[0]);
    close(done[1]);
    PipeUser user(ask[1], done[0]);
    _exit(RunOnTerminal({}, [&](Machine& m) { program(m, user); }));
  }
  close(ask[1]);
  close(done[0]);
  std::string requests;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool asking = true;
  int screen = master;  // read and dropped, so that the child's writes never block
  while (asking && std::chrono::steady_clock::now() < give_up) {
    pollfd fds[2] = {{ask[0], POLLIN, 0}, {screen, POLLIN, 0}};
    if (poll(fds, 2, 1000) <= 0) continue;
    char buf[4096];
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && read(screen, buf, sizeof buf) <= 0)
      screen = -1;
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(ask[0], buf, sizeof buf);
    if (n <= 0) {
      asking = false;  // the child has ended
      continue;
    }
    requests.append(buf, size_t(n));
    for (size_t end; (end = requests.find('\n')) != std::string::npos; requests.erase(0, end + 1)) {
      char what = requests[0];
      std::string text = requests.substr(1, end - 1);
      if (what == 'N') {
        out.notes += text + ";";
        continue;
      }
      if (what == 'T' && write(master, text.data(), text.size()) != ssize_t(text.size()))
        ADD_FAILURE() << "typing failed";
      if (what == 'L') {
        close(master);  // the terminal hangs up
        master = screen = -1;
      }
      EXPECT_EQ(write(done[1], "k", 1), 1);
    }
  }
  if (asking) {
    ADD_FAILURE() << "the child did not end";
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  if (master >= 0) close(master);
  close(ask[0]);
  close(done[1]);
  return out;
}

struct WindowUser : User {
  std::string notes;
  void Type(const std::string& keys) override { Shell("xdotool type --delay 2 '" + keys + "'"); }
  void Leave() override { ADD_FAILURE() << "a window's keyboard has no end"; }
  void Break() override { Shell("xdotool key ctrl+c"); }
  void Note(const std::string& what) override { notes += what + ";"; }
};

Outcome RunWindow(const Program& program) {
  Outcome out;
  Xvfb xvfb;
  if (!xvfb.Start()) {
    ADD_FAILURE() << "could not start Xvfb";
    return out;
  }
  ScopedEnv display("DISPLAY", xvfb.display.c_str());
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  WindowUser user;
  out.code = RunInWindow({}, [&](Machine& m) {
    Shell("xdotool windowfocus --sync " + FindWindow("advert"));
    program(m, user);
  });
  out.notes = user.notes;
  return out;
}

enum class Host { Headless, Terminal, Window };

struct HostCase {
  const char* name;
  Host host;
};

class HostPortContract : public testing::TestWithParam<HostCase> {
 protected:
  Outcome Run(const Program& program) {
    auto start = std::chrono::steady_clock::now();
    Outcome out;
    switch (GetParam().host) {
      case Host::Headless: out = RunHeadless(program); break;
      case Host::Terminal: out = RunOnPty(program); break;
      case Host::Window: out = RunWindow(program); break;
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
  }
};

// --- the promises ---------------------------------------------------------------

// Polls with waits whose deadline has passed until `count` keys are in the
// ring (5 s at most) and reads them. A note says when one of those waits did
// not return at once (1 s, for a loaded machine) or moved a virtual clock.
std::string CollectPolling(Machine& m, User& user, int count, bool wake_on_key) {
  uint64_t clock_before = ClockNow(m);
  int64_t longest_ns = 0;
  int64_t give_up = MonotonicNs() + 5 * kSecondNs;
  while (KeysInBuffer(m) < count && MonotonicNs() < give_up) {
    int64_t before = MonotonicNs();
    m.host->Wait(m, wake_on_key ? ClockNow(m) : 0, wake_on_key);
    longest_ns = std::max(longest_ns, MonotonicNs() - before);
    if (KeysInBuffer(m) < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (longest_ns >= kSecondNs) user.Note("a wait took " + std::to_string(longest_ns) + " ns");
  if (m.clock.is_virtual && ClockNow(m) != clock_before) user.Note("the virtual clock moved");
  std::string got;
  while (KeysInBuffer(m) > 0) got += static_cast<char>(ReadKey(m));
  return got;
}

TEST_P(HostPortContract, AWaitPastItsDeadlineOnlyCollectsTheKeysThere) {
  Outcome out = Run([](Machine& m, User& user) {
    int64_t before = MonotonicNs();
    m.host->Wait(m, 0, false);  // nothing typed: nothing to wait for
    if (MonotonicNs() - before >= kSecondNs) user.Note("the wait with nothing typed took long");
    user.Type("ab");
    user.Note("collected " + CollectPolling(m, user, 2, false));
    user.Type("c");  // as KeyPressed polls: the deadline is now
    user.Note("collected " + CollectPolling(m, user, 1, true));
    Halt(7);
  });
  EXPECT_EQ(out.code, 7);
  EXPECT_EQ(out.notes, "collected ab;collected c;");
}

TEST_P(HostPortContract, TheEndOfInputHaltsTheNextKeyWaitWith255) {
  if (GetParam().host == Host::Window)
    GTEST_SKIP() << "a window's keyboard has no end; closing the window quits with 0";
  Outcome out = Run([](Machine& m, User& user) {
    user.Type("x");
    user.Note(std::string("read ") + static_cast<char>(ReadKey(m)));
    user.Leave();
    ReadKey(m);
    user.Note("a key wait after the end returned");
    Halt(7);
  });
  EXPECT_EQ(out.code, 255);
  EXPECT_EQ(out.notes, "read x;");
}

TEST_P(HostPortContract, CtrlCHaltsWith255AtOnce) {
  if (GetParam().host == Host::Headless)
    GTEST_SKIP() << "the headless host has no break key: its script is the program's keys";
  Outcome out = Run([](Machine& m, User& user) {
    user.Break();
    Delay(m, 60'000);  // reading no key
    user.Note("the pause ran out");
    Halt(7);
  });
  EXPECT_EQ(out.code, 255);
  EXPECT_EQ(out.notes, "");
  EXPECT_LT(out.seconds, 20) << "the 60 s pause should have been cut short";
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostPortContract,
                         testing::Values(HostCase{"Headless", Host::Headless},
                                         HostCase{"Terminal", Host::Terminal},
                                         HostCase{"Window", Host::Window}),
                         CaseName{});

}  // namespace
