// vorn-ask in a web page: the request dialogue on the emulated PC, on the
// page's terminal. The page calls vorn_run for each run.
#include <emscripten.h>

#include "host/web/web_host.h"
#include "request/request_flow.h"
#include "request/vorn_ask.h"

// The page's ?key-at types Esc.
extern "C" EMSCRIPTEN_KEEPALIVE void vorn_run() {
  WebRun(WebView::Terminal, VornAskProgram, "\x1B");
}
