// Watching the X connection under SDL: an X error on the window's own
// resources means the window was destroyed from outside, and a lost
// connection (the server gone, or the client killed) ends the program with
// one line and exit code 1, not Xlib's dump of the error.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// Before SDL opens the display, so SDL's own handler passes errors on here.
void XWatchStart(const char* program);
// Errors naming `id` mean the window is gone.
void XWatchResource(XID id);
void XWatchForget();
bool XWindowGone();
// X errors seen so far, of any kind.
uint64_t XErrorsSeen();
