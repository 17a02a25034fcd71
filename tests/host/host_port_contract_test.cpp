// What every host promises the machine (HostPort in platform/machine.h),
// checked on each host that runs natively: the headless host, the terminal
// host on a pseudo-terminal and the window host on a private Xvfb. The web
// host runs the same cases in a browser (web/test/host_contract_test.js).
//
// The program under test drives the user at the other end through
// ContractUser (host_port_contract.h), so each step happens at a known point
// of the program; on the terminal the program runs in a child process and
// its user asks this side to act.
#include "host/host_port_contract.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "host/headless/headless.h"
#include "host/terminal/terminal.h"
#include "host/window/window.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "support/halt_code.h"
#include "support/named_case.h"
#include "support/process_state.h"
#include "support/pty_fork.h"
#include "support/scoped_env.h"
#include "support/xvfb.h"

namespace {

using named_case::PrintTo;

using Program = void (*)(Machine&, ContractUser&);

struct Outcome {
  int code = -1;
  std::string notes;  // each note followed by ';'
  double seconds = 0;
};

// --- the hosts ----------------------------------------------------------------

struct HeadlessUser : ContractUser {
  Machine& m;
  HeadlessHost& host;
  std::string notes;
  HeadlessUser(Machine& machine, HeadlessHost& h) : m(machine), host(h) {}
  void Type(const std::string& keys) override { ScriptKeys(host, keys, ClockNow(m)); }
  void Leave() override {}  // a script that has run out is the end of input
  void Break() override { ADD_FAILURE() << "the headless host has no break key"; }
  void BreakWhenAsleep() override { Break(); }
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
struct PipeUser : ContractUser {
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
  void BreakWhenAsleep() override { Request('S', "", false); }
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
      if (what == 'S') {  // no answer awaited: the child goes on into its pause
        if (!WaitForASleepingWait(pid)) ADD_FAILURE() << "the child never slept";
        if (write(master, "\x03", 1) != 1) ADD_FAILURE() << "typing failed";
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

struct WindowUser : ContractUser {
  std::string notes;
  std::thread breaker;  // the program runs on this thread; the break comes from another
  ~WindowUser() override {
    if (breaker.joinable()) breaker.join();
  }
  void Type(const std::string& keys) override { Shell("xdotool type --delay 2 '" + keys + "'"); }
  void Leave() override { ADD_FAILURE() << "a window's keyboard has no end"; }
  void Break() override { Shell("xdotool key ctrl+c"); }
  void BreakWhenAsleep() override {
    pid_t program = gettid();
    breaker = std::thread([this, program] {
      if (!WaitForASleepingWait(program)) ADD_FAILURE() << "the program never slept";
      Break();
    });
  }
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
  WindowOptions options;
  options.title = "advert";  // the window FindWindow looks for
  out.code = RunInWindow(options, [&](Machine& m) {
    std::string window = FindWindow("advert");
    if (window.empty()) ADD_FAILURE() << "no window to type into";
    Shell("xdotool windowfocus --sync " + window);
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
  // Runs the case's program on the host under test; checks how it ended.
  void Check(const ContractCase& c) {
    Outcome out = Run(c.program);
    EXPECT_EQ(out.code, c.code);
    EXPECT_EQ(out.notes, c.notes);
    if (c.within_s > 0) {
      EXPECT_LT(out.seconds, c.within_s) << "the run should have been cut short";
    }
  }
};

// --- the promises ---------------------------------------------------------------

TEST_P(HostPortContract, AWaitPastItsDeadlineOnlyCollectsTheKeysThere) {
  Check(kPastDeadlineOnlyCollects);
}

TEST_P(HostPortContract, TheEndOfInputHaltsTheNextKeyWaitWith255) {
  if (GetParam().host == Host::Window)
    GTEST_SKIP() << "a window's keyboard has no end; closing the window quits with 0";
  Check(kEndOfInputHalts);
}

TEST_P(HostPortContract, CtrlCHaltsWith255AtOnce) {
  if (GetParam().host == Host::Headless)
    GTEST_SKIP() << "the headless host has no break key: its script is the program's keys";
  Check(kCtrlCHaltsAtOnce);
}

TEST_P(HostPortContract, CtrlCWhileAPauseSleepsHaltsWith255AtOnce) {
  if (GetParam().host == Host::Headless)
    GTEST_SKIP() << "the headless host has no break key, and its pauses never sleep";
  Check(kCtrlCWhileAPauseSleeps);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostPortContract,
                         testing::Values(HostCase{"Headless", Host::Headless},
                                         HostCase{"Terminal", Host::Terminal},
                                         HostCase{"Window", Host::Window}),
                         CaseName{});

}  // namespace
