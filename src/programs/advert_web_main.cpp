// advert in a web page: the advertisement on the emulated PC, on the page's
// canvas. The page calls vorn_run for each run.
#include <emscripten.h>

#include "advert/flow.h"
#include "host/web/web_host.h"

// The page's ?key-at types Esc, as the scroller asks.
extern "C" EMSCRIPTEN_KEEPALIVE void vorn_run() { WebRun(WebView::Canvas, AdvertProgram, "\x1B"); }
