// The per-frame drawing of the effects, and the zoom's 101 steps without
// the display's pacing.
#include <benchmark/benchmark.h>

#include <vector>

#include "advert/advert.h"
#include "advert/scroller.h"
#include "advert/starfield.h"
#include "advert/zoom_transition.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

void PaintScene(Machine& m) {
  uint8_t* screen = FrameBuffer(m);
  for (int o = 0; o < 64000; ++o) screen[o] = o < 50 * 320 || o >= 151 * 320 ? 255 : 1 + o % 177;
}

void BM_EffectsFrame(benchmark::State& state) {
  Machine m;
  MachineReset(m, 0x13);
  PaintScene(m);
  Advert a{m};
  a.ScrollText1 = "Coming back on November 2nd : Onyk 555.867.5309.  ";
  a.ScrollText2 = "..... Press [ESC] for something keen......  ";
  ScrollerInit(a);
  StarfieldInit(a);
  auto frame = [&] {
    ScrollerStep(a);
    StarfieldMove(a);
    ++a.FrameCounter;
  };
  // Let the letters fill the screen first.
  for (int f = 0; f < 200; ++f) frame();
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(FrameBuffer(m)[100 * 320]);
  }
}
BENCHMARK(BM_EffectsFrame);

void BM_ZoomSteps(benchmark::State& state) {
  Machine m;
  MachineReset(m, 0x13);
  PaintScene(m);
  Advert a{m};
  std::vector<uint8_t> snapshot = TakeSnapshot(a);
  for (auto _ : state) {
    for (int r = 1; r <= kZoomSteps; ++r) ZoomStep(a, snapshot, r);
    benchmark::DoNotOptimize(FrameBuffer(m)[100 * 320]);
  }
  state.SetLabel("all 101 steps");
}
BENCHMARK(BM_ZoomSteps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
