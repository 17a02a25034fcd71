// vorn-ask with its start-up pauses passed at once, for the end-to-end cases
// that are about what comes after them: the test build compiles the real
// main with VornAskProgram standing for VornAskProgramQuickStart.
#pragma once

#include <string>

#include "platform/machine.h"

// VornAskProgram on a host whose waits, up to the first one a key can end
// (the menu's), move the clock on to their deadlines instead of sleeping.
// Everything from the menu on runs in real time, as the product does.
[[noreturn]] void VornAskProgramQuickStart(Machine& m, std::string& file_failure);
