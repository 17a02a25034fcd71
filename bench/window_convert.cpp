// What the window host spends on each displayed frame: the frame through the
// DAC to 32-bit pixels, and, where no GPU scales, the same scaled to the
// window's size.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/window_pixels.h"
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
    ScaleFrame(FrameBuffer(m), nullptr, m.vga.dac_rgb, window.data(), w * 4, w, h, nullptr);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScaleFrame)->Args({960, 720})->Args({1280, 960})->Args({1920, 1440})
    ->Unit(benchmark::kMicrosecond);

// What changes from one frame of the advertisement to the next: a star or
// two in most rows, the two lines, the scroller's dots (some 1200 pixels in
// 170 rows, 11000 pixels from the first change to the last in each row).
void BM_ScaleFrameChanges(benchmark::State& state) {
  Machine& m = Frame();
  std::vector<uint8_t> before(FrameBuffer(m), FrameBuffer(m) + kScreenWidth * kScreenHeight);
  for (int y = 0; y < 170; ++y) {
    before[y * kScreenWidth + (y * 37) % 260] ^= 1;
    before[y * kScreenWidth + (y * 37) % 260 + 60] ^= 1;
  }
  std::vector<uint32_t> window(960 * 720);
  std::vector<WindowRect> painted;
  for (auto _ : state) {
    painted.clear();
    ScaleFrame(FrameBuffer(m), before.data(), m.vga.dac_rgb, window.data(), 960 * 4, 960, 720,
               &painted);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScaleFrameChanges)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
