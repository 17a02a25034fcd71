// advert's main program: start-up, frame loop and ending.
#pragma once

#include "advert/advert.h"

// Start-up, frame loop, transition, fade, text mode, Halt(0).
[[noreturn]] void AdvertMain(Advert& a);
