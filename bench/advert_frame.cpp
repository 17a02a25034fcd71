// The frame loop's own work for one frame, without the retrace wait: both
// lines moved (restore, save, draw) and the whole palette sent to the DAC.
#include <benchmark/benchmark.h>

#include "advert/flow.h"
#include "advert/lines.h"
#include "advert/palette_art.h"
#include "advert/start_up.h"
#include "platform/machine.h"

namespace {

// The program's opening scene, the lines at their start.
void StartScene(Advert& a) {
  MachineReset(a.machine);
  StartUp(a);
}

void BM_AdvertFrameWork(benchmark::State& state) {
  Machine m;
  Advert a{m};
  StartScene(a);
  for (auto _ : state) {
    DrawLines(a, a.OldRow, a.NewRow, a.OldColumn, a.NewColumn);
    MoveLines(a);
    UploadPalette(a, a.Palette);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AdvertFrameWork);

void BM_DrawLines(benchmark::State& state) {
  Machine m;
  Advert a{m};
  StartScene(a);
  for (auto _ : state) {
    DrawLines(a, a.OldRow, a.NewRow, a.OldColumn, a.NewColumn);
    MoveLines(a);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawLines);

void BM_UploadPalette(benchmark::State& state) {
  Machine m;
  MachineReset(m);
  Advert a{m};
  BuildPalette(a.Palette);
  PatchPalette(a.Palette);
  for (auto _ : state) {
    UploadPalette(a, a.Palette);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UploadPalette);

}  // namespace

BENCHMARK_MAIN();
