// The questions on row 12 between the two separator lines.
#pragma once

#include "request/vorn_ask.h"

void SetPrompts(VornAsk& s);
void RunInterview(VornAsk& s);
