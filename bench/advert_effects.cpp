// The per-frame drawing of the effects, and the zoom's 101 steps without
// the display's pacing.
#include <benchmark/benchmark.h>

#include <vector>

#include "advert/advert.h"
#include "advert/lines.h"
#include "advert/scroller.h"
#include "advert/starfield.h"
#include "advert/start_up.h"
#include "advert/zoom_transition.h"
#include "platform/machine.h"

namespace {

// The frame loop's drawing: scroller, stars, lines.
void BM_EffectsFrame(benchmark::State& state) {
  Machine m;
  MachineReset(m);
  Advert a{m};
  StartUp(a);
  auto frame = [&] {
    ScrollerStep(a);
    StarfieldMove(a);
    DrawLines(a, a.OldRow, a.NewRow, a.OldColumn, a.NewColumn);
    ++a.FrameCounter;
    MoveLines(a);
  };
  // Let the letters fill the screen and the stars the sky first.
  for (int f = 0; f < 400; ++f) frame();
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EffectsFrame);

void BM_ZoomSteps(benchmark::State& state) {
  Machine m;
  MachineReset(m);
  Advert a{m};
  StartUp(a);
  std::vector<uint8_t> snapshot = TakeSnapshot(a);
  for (auto _ : state) {
    for (int r = 1; r <= kZoomSteps; ++r) ZoomStep(a, snapshot, r);
    benchmark::ClobberMemory();
  }
  state.SetLabel("all 101 steps");
}
BENCHMARK(BM_ZoomSteps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
