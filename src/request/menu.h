// The title screen with its four-item menu.
#pragma once

#include "request/vorn_ask.h"

void SetupMenu(VornAsk& s);
void DrawMenuScreen(VornAsk& s);
void DrawTitlePicture(VornAsk& s);
void HighlightItem(VornAsk& s);
void PlainItem(VornAsk& s);
// Returns only after Enter on Quit; Enter on items 1..3 runs RunRequest.
void RunMenu(VornAsk& s);
