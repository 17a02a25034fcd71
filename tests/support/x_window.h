// Waiting for a window to appear, by the X server's own notices rather than
// by asking again and again. No Xlib in this header: its macros (None, Bool)
// would break the headers of whoever includes it.
#pragma once

#include <string>

// The id of the top-level window titled exactly `title` on $DISPLAY, once it
// is there; empty when it has not come within `limit_ms`.
std::string WaitForWindow(const std::string& title, int limit_ms);
