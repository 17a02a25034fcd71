// What a program halted with, for tests that run one to its end.
#pragma once

#include "platform/machine.h"

// Runs `body` and returns the exit code it halted with, or -1 when it
// returned without halting.
template <typename F>
int HaltCode(F&& body) {
  try {
    body();
  } catch (const HaltRequest& h) {
    return h.code;
  }
  return -1;
}
