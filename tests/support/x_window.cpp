#include "support/x_window.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace {

// The top-level window named `title`, or 0. Every window looked at is asked
// for notice of its properties first, so a name given after the look still
// wakes the wait.
Window Named(Display* d, const std::string& title) {
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XSelectInput(d, children[i], PropertyChangeMask);
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

std::string WaitForWindow(const std::string& title, int limit_ms) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return "";
  // Told of every new top-level window before the first look.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  Window found = 0;
  while (!(found = Named(d, title))) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (XPending(d) == 0 && poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    XEvent e;
    while (XPending(d) > 0) XNextEvent(d, &e);  // whatever it was, look again
  }
  XCloseDisplay(d);
  return found ? std::to_string(found) : "";
}
