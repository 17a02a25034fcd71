// One request, from the interview to the closing screen.
#pragma once

#include "request/vorn_ask.h"

// Interview, request file, closing screen, Halt(0).
[[noreturn]] void RunRequest(VornAsk& s);
