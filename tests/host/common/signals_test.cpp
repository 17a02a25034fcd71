// The hosts' signal module: what each act does with its flag and the wake
// pipe, that a run leaves the process's actions as it found them, and that a
// stop really stops.
#include "host/common/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr SignalUse kUses[] = {
    {SIGTERM, SignalAct::End},     {SIGHUP, SignalAct::End},     {SIGWINCH, SignalAct::Resize},
    {SIGTSTP, SignalAct::Suspend}, {SIGCONT, SignalAct::Resume}, {SIGPIPE, SignalAct::Ignore},
};

bool WakeReadable() {
  pollfd p{SignalsWakeFd(), POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

void (*HandlerOf(int number))(int) {
  struct sigaction a {};
  sigaction(number, nullptr, &a);
  return a.sa_handler;
}

// Each test runs with the process's own actions saved and put back, so a
// failure leaves the next test a clean process.
class Signals : public testing::Test {
 protected:
  struct sigaction before[NSIG] {};
  void SetUp() override {
    for (const SignalUse& u : kUses) sigaction(u.number, nullptr, &before[u.number]);
  }
  void TearDown() override {
    SignalsRestore();
    for (const SignalUse& u : kUses) sigaction(u.number, &before[u.number], nullptr);
  }
};

TEST_F(Signals, EachActSetsItsOwnFlagAndWakes) {
  ASSERT_TRUE(SignalsInstall(kUses));
  EXPECT_FALSE(WakeReadable());
  raise(SIGWINCH);
  EXPECT_TRUE(WakeReadable());
  SignalsDrain();
  EXPECT_FALSE(WakeReadable());
  EXPECT_EQ(SignalEnding(), 0);
  EXPECT_FALSE(SignalTaken(SignalAct::Suspend));
  EXPECT_TRUE(SignalsPending()) << "a drained pipe leaves the flag";
  EXPECT_TRUE(SignalTaken(SignalAct::Resize));
  EXPECT_FALSE(SignalsPending());
  EXPECT_FALSE(SignalTaken(SignalAct::Resize)) << "taken once per signal";

  raise(SIGPIPE);  // ignored: the test process goes on
  EXPECT_FALSE(WakeReadable());

  raise(SIGHUP);
  raise(SIGTERM);
  EXPECT_EQ(SignalEnding(), SIGHUP) << "the first End signal is the one kept";
  EXPECT_EQ(SignalEnding(), SIGHUP) << "an end stays";
  EXPECT_TRUE(WakeReadable());
}

TEST_F(Signals, RestorePutsBackWhatWasThereAndAnIgnoredEndStaysIgnored) {
  signal(SIGHUP, SIG_IGN);  // as nohup leaves it
  signal(SIGTERM, SIG_DFL);
  auto winch_before = HandlerOf(SIGWINCH);
  ASSERT_TRUE(SignalsInstall(kUses));
  EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
  EXPECT_NE(HandlerOf(SIGTERM), SIG_DFL);
  EXPECT_EQ(HandlerOf(SIGPIPE), SIG_IGN);
  raise(SIGHUP);
  EXPECT_EQ(SignalEnding(), 0);

  SignalsRestore();
  EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
  EXPECT_EQ(HandlerOf(SIGTERM), SIG_DFL);
  EXPECT_EQ(HandlerOf(SIGWINCH), winch_before);
  EXPECT_EQ(SignalsWakeFd(), -1);

  // A second run starts with no flag of the first.
  ASSERT_TRUE(SignalsInstall(kUses));
  raise(SIGTERM);
  ASSERT_EQ(SignalEnding(), SIGTERM);
  ASSERT_TRUE(SignalsInstall(kUses));
  EXPECT_EQ(SignalEnding(), 0);
  EXPECT_FALSE(WakeReadable());
}

// In a child, so that the stop stops nothing but it.
TEST_F(Signals, StopStopsTheProcessAndTheHandlerIsBackAfterIt) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own whose parent is in this session: the kernel throws a stop signal
    // away in an orphaned group (a test run started by setsid or a daemon is one).
    setpgid(0, 0);
    SignalsInstall(kUses);
    void (*installed)(int) = HandlerOf(SIGTSTP);
    SignalStop();
    bool resumed = SignalTaken(SignalAct::Resume);
    _exit(HandlerOf(SIGTSTP) == installed && installed != SIG_DFL ? (resumed ? 0 : 3) : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "not stopped";
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no Resume seen, 4: the handler not put back";
}

}  // namespace
