// The window host: shows the VGA frame buffer in an SDL2 window.
#pragma once

#include <functional>

#include "platform/machine.h"

struct WindowOptions {
  bool fullscreen = false;
  const char* title = "";  // the window's title and the name in messages: the caller's
};

// Runs `program` on a fresh machine shown in a window; returns the exit code.
int RunInWindow(const WindowOptions& options, const std::function<void(Machine&)>& program);
