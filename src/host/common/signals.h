// The signals of a run, for every host: handlers installed from one list and
// put back as they were found, flags the host reads between its waits, and a
// self-pipe that wakes a poll() when a signal comes.
//
// One list at a time per process. The handlers only set a flag and write a
// byte to the pipe; everything else happens on the host's own path.
#pragma once

#include <span>

enum class SignalAct {
  End,      // end the run as a break does (exit 255)
  Resize,   // the window changed size
  Suspend,  // stop: the host puts its terminal back first, then SignalStop()
  Resume,   // continued after a stop
  Ignore,   // SIG_IGN for the length of the run (SIGPIPE: a closed output shows as EPIPE)
};

struct SignalUse {
  int number;
  SignalAct act;
};

// Installs a handler for each entry. An End signal that the caller chose to
// ignore (nohup) stays ignored. Resets every flag; false when the self-pipe
// could not be made (the handlers are installed all the same).
bool SignalsInstall(std::span<const SignalUse> uses);
// Puts back the actions found by SignalsInstall; the pipe stays open for the
// next install.
void SignalsRestore();

// The handlers of `uses` for as long as it lives.
struct SignalsScope {
  explicit SignalsScope(std::span<const SignalUse> uses) { SignalsInstall(uses); }
  ~SignalsScope() { SignalsRestore(); }
  SignalsScope(const SignalsScope&) = delete;
  SignalsScope& operator=(const SignalsScope&) = delete;
};

// The read end of the self-pipe (-1 when none is installed): readable once a
// handled signal arrived. SignalsDrain empties it.
int SignalsWakeFd();
void SignalsDrain();

// The End signal that came, 0 for none; it stays until SignalsInstall.
int SignalEnding();
// Whether a signal of `act` came since the last call for it (Resize,
// Suspend, Resume).
bool SignalTaken(SignalAct act);
// Whether any of those waits to be taken: a host that drained the pipe
// somewhere else (while it waited to write) asks this before it sleeps.
bool SignalsPending();

// Stops the process as SIGTSTP's default would, and returns once it is
// continued, with the handler back in place.
void SignalStop();
