// Writes a display string at the cursor, acting on its pipe codes.
#pragma once

#include <string_view>

#include "screen/screen_services.h"

// Display strings hold at most 255 characters; a longer text is cut there.
void PipeWrite(ScreenServices& s, std::string_view text);
