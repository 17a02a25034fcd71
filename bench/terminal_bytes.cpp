// Bytes the terminal host sends: for one changed cell, and for a repaint of
// the whole 80x25 screen (vorn-ask's menu screen, and a screen where every
// cell differs from its neighbour). The counters are bytes per update.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "host/terminal/terminal_render.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "request/menu.h"
#include "request/vorn_ask.h"
#include "screen/screen_services.h"

namespace {

void HideCursor(Machine& m, bool hidden) {
  Registers r;
  r.ax = 0x0100;
  r.cx = hidden ? 0x2000 : 0x0607;
  Intr(m, 0x10, r);
}

// The menu screen, already shown on an anchored view.
struct Shown {
  Machine m;
  TermView view;
  Shown(TermCharset charset, TermColours colours) {
    MachineReset(m);
    VornAsk s{m};
    ScreenStartup(s.screen);
    SetupMenu(s);
    DrawMenuScreen(s);
    view = ViewStart(charset, colours, kTextRows);
    std::string out;
    ViewUpdate(view, m, out);
  }
};

// One cell in the middle of the screen changes character and both colours,
// far from the last one drawn; with `cursor_visible` the cursor then has to
// go back to where it stands, elsewhere on the screen.
void OneCell(benchmark::State& state, TermCharset charset, TermColours colours,
             bool cursor_visible) {
  Shown shown(charset, colours);
  HideCursor(shown.m, !cursor_visible);
  GotoXY(shown.m, 5, 3);
  std::string out;
  ViewUpdate(shown.view, shown.m, out);
  uint8_t* cell = MemoryAt(shown.m, TextMemory(shown.m)) + 2 * (11 * 80 + 38);
  const uint8_t kGlyphs[2] = {219, 176};
  const uint8_t kAttrs[2] = {0x5F, 0x1E};
  size_t bytes = 0;
  int flip = 0;
  for (auto _ : state) {
    flip ^= 1;
    cell[0] = kGlyphs[flip];
    cell[1] = kAttrs[flip];
    // the pen and the cursor away, as other drawing would leave them
    shown.view.pen = TermPen{};
    shown.view.row = 25;
    shown.view.column = 0;
    out.clear();
    ViewUpdate(shown.view, shown.m, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}

void FullRepaint(benchmark::State& state, TermCharset charset, TermColours colours, bool random) {
  Shown shown(charset, colours);
  HideCursor(shown.m, true);
  if (random) {
    std::mt19937 rng(7);
    uint8_t* text = MemoryAt(shown.m, TextMemory(shown.m));
    for (int i = 0; i < 4000; ++i) text[i] = static_cast<uint8_t>(rng());
  }
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    ViewInvalidate(shown.view);
    out.clear();
    ViewUpdate(shown.view, shown.m, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}

using C = TermCharset;
using K = TermColours;

BENCHMARK_CAPTURE(OneCell, utf8_16colours, C::Utf8, K::Ansi16, false);
BENCHMARK_CAPTURE(OneCell, utf8_16colours_cursor_elsewhere, C::Utf8, K::Ansi16, true);
BENCHMARK_CAPTURE(OneCell, cp437_16colours, C::Cp437, K::Ansi16, false);
BENCHMARK_CAPTURE(OneCell, utf8_truecolour, C::Utf8, K::TrueColour, false);
BENCHMARK_CAPTURE(OneCell, utf8_mono, C::Utf8, K::Mono, false);
BENCHMARK_CAPTURE(FullRepaint, menu_utf8_16colours, C::Utf8, K::Ansi16, false);
BENCHMARK_CAPTURE(FullRepaint, menu_cp437_16colours, C::Cp437, K::Ansi16, false);
BENCHMARK_CAPTURE(FullRepaint, menu_utf8_truecolour, C::Utf8, K::TrueColour, false);
BENCHMARK_CAPTURE(FullRepaint, random_utf8_16colours, C::Utf8, K::Ansi16, true);
BENCHMARK_CAPTURE(FullRepaint, random_cp437_16colours, C::Cp437, K::Ansi16, true);

}  // namespace

BENCHMARK_MAIN();
