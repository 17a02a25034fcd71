// The spine of vorn-ask: start-up texts, menu, at most one request, end.
#pragma once

#include <string>

#include "request/vorn_ask.h"

// The main sequence. Ends by Halt, never by returning.
[[noreturn]] void VornAskMain(VornAsk& s);

// vorn-ask as a host runs it: the program's state, fresh, on `m`.
[[noreturn]] void VornAskProgram(Machine& m);
// The same, leaving in `file_failure` why the request file could not be
// written, if it could not, for a line to the sysop once the host has given
// the terminal back.
[[noreturn]] void VornAskProgram(Machine& m, std::string& file_failure);
