// The request file named after the acronym.
#pragma once

#include <string>

#include "request/vorn_ask.h"

void WriteRequestFile(VornAsk& s);
// The name a request asks for: the two prefix characters (FilePrefix, set
// by WriteRequestFile) and "-Vorn.req". Where that is taken the file gets the
// next free name of its series, RequestFile.name after WriteRequestFile.
std::string RequestFileName(const VornAsk& s);
