// The spine of vorn-ask: start-up texts, menu, at most one request, end.
#pragma once

#include "request/vorn_ask.h"

// The main sequence. Ends by Halt, never by returning.
[[noreturn]] void VornAskMain(VornAsk& s);
