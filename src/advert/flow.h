// advert's main program: start-up, frame loop and ending.
#pragma once

#include "advert/advert.h"

// The fade to black after the transition, one displayed frame a step.
inline constexpr int kFadeSteps = 60;

// Start-up, frame loop, transition, fade, text mode, Halt(0).
[[noreturn]] void AdvertMain(Advert& a);

// advert as a host runs it: the program's state, fresh, on `m`.
[[noreturn]] void AdvertProgram(Machine& m);
