// The web host: the emulated PC in a browser page, built with emscripten.
//
// The program keeps its blocking shape. Every wait of the program ends in
// WebHost::Wait, which hands control back to the browser (ASYNCIFY unwinds
// the wasm stack) and resumes when the page wakes it: at the deadline, on
// input, or when a hidden tab is shown again. The page (web/*.js) owns the
// browser side; the functions it provides are declared in web_host.cpp.
//
// On the virtual clock (the page's ?virtual) waits end at once, as on the
// headless host, and time of day starts at midnight.
//
// Two views: a terminal (vorn-ask on xterm.js, through the terminal host's
// renderer and key decoder) and a canvas (advert, the frame through the DAC
// at every displayed frame). Input is the bytes a terminal sends, decoded
// into DOS keys by the terminal host's decoder, for both views.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "host/headless/headless.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_render.h"
#include "platform/machine.h"

enum class WebView : uint8_t { Terminal, Canvas };

// A wait that wakes this late (a hidden tab, a suspended machine) moves the
// machine clock on by the excess, so the program carries on where it was
// with at most this much to catch up.
inline constexpr uint64_t kMaxBacklogNs = 250'000'000;

// On the virtual clock a wait ends at once; the browser still gets the page
// back this often, so it stays responsive without a round trip through the
// browser for every frame.
inline constexpr int64_t kVirtualYieldNs = 10'000'000;

struct WebHost : HostPort {
  WebView view_kind = WebView::Terminal;
  TermView view;
  KeyDecoder keys;
  std::deque<DosKey> typed;  // decoded, waiting for room in the BIOS ring
  HeadlessHost script;       // the page's scripted keys (?keys, ?key-at), the frames shown
  int64_t last_yield_ns = 0;

  void Flush(Machine& m) override;
  void ShowFrame(Machine& m) override;
  // On the real clock every wait hands the browser control, for 0 ms when
  // its time has come already.
  void Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) override;

  bool YieldDue(const Machine& m) const;
  void Sleep(double ms, bool for_key);
};

// Runs `program` on a fresh machine in a fresh working directory, as the
// page asked for it (virtual or real clock, scripted keys; `key_at_key`, the
// caller's DOS key bytes, typed at the page's ?key-at frame); then tells the
// page how it ended and offers every file it wrote there for download.
// Called by the page for each run.
void WebRun(WebView kind, void (*program)(Machine&), std::string_view key_at_key);
