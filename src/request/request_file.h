// The request file named after the acronym.
#pragma once

#include <string>

#include "request/vorn_ask.h"

void WriteRequestFile(VornAsk& s);
// The request file's name, as it is on disk: the two prefix characters
// (FilePrefix, set by WriteRequestFile) and "-Vorn.req".
std::string RequestFileName(const VornAsk& s);
