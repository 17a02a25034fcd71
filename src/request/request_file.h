// The request file named after the acronym.
#pragma once

#include "request/vorn_ask.h"

void WriteRequestFile(VornAsk& s);
