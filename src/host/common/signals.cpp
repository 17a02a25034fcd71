#include "host/common/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int kActs = static_cast<int>(SignalAct::Ignore) + 1;

// Written before the handlers are installed and read by them; a signal
// number indexes each.
SignalAct g_act[NSIG];
bool g_installed[NSIG];
struct sigaction g_saved[NSIG];

std::atomic<int> g_ending{0};
std::atomic<bool> g_came[kActs];
// The self-pipe is made once and never closed: a handler may still be
// running in another thread (SDL's) as the actions are put back, and its
// write must not land in a descriptor opened since under the same number.
int g_pipe[2] = {-1, -1};
bool g_wake_given = false;  // SignalsWakeFd hands out the read end

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "flags set in a signal handler");

void OnSignal(int number) {
  int saved = errno;
  SignalAct act = g_act[number];
  if (act == SignalAct::End) {
    int none = 0;
    g_ending.compare_exchange_strong(none, number);
  }
  g_came[static_cast<int>(act)].store(true);
  char byte = 0;
  if (write(g_pipe[1], &byte, 1) < 0) {
  }  // a full pipe wakes already
  errno = saved;
}

void Handle(int number, SignalAct act) {
  struct sigaction a {};
  sigemptyset(&a.sa_mask);
  a.sa_handler = act == SignalAct::Ignore ? SIG_IGN : OnSignal;
  // An End signal interrupts a blocking call, so that nothing waits on past it.
  a.sa_flags = act == SignalAct::End ? 0 : SA_RESTART;
  sigaction(number, &a, nullptr);
}

}  // namespace

bool SignalsInstall(std::span<const SignalUse> uses) {
  SignalsRestore();
  bool piped = g_pipe[0] >= 0 || pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) == 0;
  g_wake_given = piped;
  SignalsDrain();
  g_ending.store(0);
  for (std::atomic<bool>& f : g_came) f.store(false);
  for (const SignalUse& u : uses) {
    sigaction(u.number, nullptr, &g_saved[u.number]);
    g_installed[u.number] = true;
    g_act[u.number] = u.act;
    if (u.act == SignalAct::End && g_saved[u.number].sa_handler == SIG_IGN) continue;
    Handle(u.number, u.act);
  }
  return piped;
}

void SignalsRestore() {
  for (int n = 1; n < NSIG; ++n) {
    if (!g_installed[n]) continue;
    sigaction(n, &g_saved[n], nullptr);
    g_installed[n] = false;
  }
  g_wake_given = false;
}

int SignalsWakeFd() { return g_wake_given ? g_pipe[0] : -1; }

void SignalsDrain() {
  char drain[64];
  while (g_pipe[0] >= 0 && read(g_pipe[0], drain, sizeof drain) > 0) {
  }
}

int SignalEnding() { return g_ending.load(); }

bool SignalTaken(SignalAct act) { return g_came[static_cast<int>(act)].exchange(false); }

bool SignalsPending() {
  for (SignalAct act : {SignalAct::Resize, SignalAct::Suspend, SignalAct::Resume})
    if (g_came[static_cast<int>(act)].load()) return true;
  return false;
}

void SignalStop() {
  signal(SIGTSTP, SIG_DFL);
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &before);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (g_installed[SIGTSTP]) Handle(SIGTSTP, g_act[SIGTSTP]);
}
