// The per-frame drawing of the effects, and the zoom's 101 steps without
// the display's pacing.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "advert/advert.h"
#include "advert/flow.h"
#include "advert/palette_art.h"
#include "advert/scroller.h"
#include "advert/starfield.h"
#include "advert/zoom_transition.h"
#include "platform/machine.h"

namespace {

// The scene as start-up leaves it: picture, corner logos, black sky.
void DrawScene(Advert& a) {
  SetVideoMode(a, 0x13);
  DrawPicture(a);
  for (auto [column, row] : {std::pair{1, 1}, {299, 1}, {1, 192}, {299, 192}})
    DrawCornerLogo(a, static_cast<int16_t>(column), static_cast<int16_t>(row));
}

// The frame loop's drawing: scroller, stars, lines.
void BM_EffectsFrame(benchmark::State& state) {
  Machine m;
  MachineReset(m);
  Advert a{m};
  DrawScene(a);
  a.ScrollText1 = "Coming back on November 2nd : Onyk 555.867.5309.  ";
  a.ScrollText2 = "..... Press [ESC] for something keen......  ";
  StarfieldInit(a);
  ResetLineBuffers(a);
  ScrollerInit(a);
  a.NewRow = 50;
  a.NewColumn = 1;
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
  DrawScene(a);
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
