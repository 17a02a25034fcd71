// What every host promises the machine (HostPort in platform/machine.h), as
// programs that run on a host and drive the user at its other end, so each
// step happens at a known point of the program. Shared by the native hosts'
// test (tests/host/host_port_contract_test.cpp) and the web host's page
// (tests/web/host_port_contract_web.cpp, web/test/host_contract_test.js).
#pragma once

#include <string>

#include "platform/machine.h"

// The user, as the program under test drives it; each call returns once the
// host has been handed what the user did.
struct ContractUser {
  virtual ~ContractUser() = default;
  virtual void Type(const std::string& keys) = 0;
  virtual void Leave() = 0;  // the end of input
  virtual void Break() = 0;  // Ctrl-C
  // Ctrl-C as soon as the program next sleeps in a wait; returns at once.
  virtual void BreakWhenAsleep() = 0;
  // What the program saw, for the test to compare.
  virtual void Note(const std::string& what) = 0;
};

// A promise: the program that tries it, and how it must end. A plain
// function pointer, so that the web build's ASYNCIFY instruments the call.
struct ContractCase {
  const char* name;
  void (*program)(Machine&, ContractUser&);
  int code;             // the exit code
  const char* notes;    // every note, each followed by ';'
  double within_s = 0;  // when above 0, the run ends within this many seconds
};

// A wait whose deadline has passed only collects the keys that are there:
// it returns at once and moves no virtual clock.
extern const ContractCase kPastDeadlineOnlyCollects;
// The end of input halts the next key wait with 255, after the keys typed
// before it.
extern const ContractCase kEndOfInputHalts;
// Ctrl-C halts with 255 at once, in a long pause that reads no key.
extern const ContractCase kCtrlCHaltsAtOnce;
// The same with Ctrl-C typed while the pause sleeps: the sleep ends for it.
extern const ContractCase kCtrlCWhileAPauseSleeps;
// How soon a run that Ctrl-C cut short ends, where the pause would take 60 s:
// a loaded machine is slow, not that slow.
inline constexpr double kBreakWithinS = 20;

// A 60 s pause that reads no key, then a note and Halt(7): what a break must
// cut short, for a host's own cases of how Ctrl-C comes.
[[noreturn]] void PauseReadingNoKey(Machine& m, ContractUser& user);
