// What the window host spends on each displayed frame: the frame through the
// DAC to 32-bit pixels, and, where no GPU scales, the same scaled to the
// window's size.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/window.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

// A frame of every palette index under the VGA BIOS's default DAC.
Machine& Frame() {
  static Machine m;
  MachineReset(m);
  DacLoadDefault(m);
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) FrameBuffer(m)[i] = (i * 7 + i / 320) & 255;
  return m;
}

void BM_FrameToArgb(benchmark::State& state) {
  Machine& m = Frame();
  std::vector<uint32_t> argb(kScreenWidth * kScreenHeight);
  for (auto _ : state) {
    FrameToArgb(FrameBuffer(m), m.vga.dac_rgb, argb.data());
    benchmark::DoNotOptimize(argb.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameToArgb)->Unit(benchmark::kMicrosecond);

void BM_ScaleFrame(benchmark::State& state) {
  Machine& m = Frame();
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint32_t> window(size_t(w) * h);
  for (auto _ : state) {
    ScaleFrame(FrameBuffer(m), m.vga.dac_rgb, window.data(), w * 4, w, h);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScaleFrame)->Args({960, 720})->Args({1280, 960})->Args({1920, 1440})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
