#include "host/window/window_xwatch.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

const char* g_program = "";
std::array<XID, 8> g_watched{};
int g_watched_count = 0;
bool g_gone = false;
uint64_t g_errors = 0;

int OnError(Display*, XErrorEvent* e) {
  ++g_errors;
  if (std::find(g_watched.begin(), g_watched.begin() + g_watched_count, e->resourceid) !=
      g_watched.begin() + g_watched_count)
    g_gone = true;
  return 0;
}

// Xlib ends the process when this returns; nothing of ours can run on a
// connection that is gone, so say why and end.
int OnConnectionLost(Display* d) {
  const char* name = d ? DisplayString(d) : "";
  std::fprintf(stderr, "%s: lost the connection to display %s\n", g_program, name);
  _exit(1);
}

}  // namespace

void XWatchStart(const char* program) {
  g_program = program;
  XWatchForget();
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionLost);
}

void XWatchResource(XID id) {
  if (g_watched_count < int(g_watched.size())) g_watched[g_watched_count++] = id;
}

void XWatchForget() {
  g_watched_count = 0;
  g_gone = false;
}

bool XWindowGone() { return g_gone; }

uint64_t XErrorsSeen() { return g_errors; }
