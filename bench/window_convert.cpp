// What the window host spends on each displayed frame: the frame through the
// DAC to 32-bit pixels (beside a plain copy of as many bytes, in the same
// run), finding what changed at the retrace, and, where no GPU scales, the
// frame or its changes scaled to the window's size; and what a sleep to each
// retrace costs, and does to the cost of that work, on this machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "host/frames/frame_changes.h"
#include "host/frames/frame_pixels.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

int64_t ThreadCpuNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void SleepUntil(int64_t monotonic_ns) {
  timespec t{time_t(monotonic_ns / 1'000'000'000), long(monotonic_ns % 1'000'000'000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

// A frame of every palette index under the VGA BIOS's default DAC.
Machine& Frame() {
  static Machine m;
  MachineReset(m);
  DacLoadDefault(m);
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i)
    FrameBuffer(m)[i] = (i * 7 + i / 320) & 255;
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

// The 256,000 bytes of a converted frame, copied: the floor a conversion is
// measured against (goal: at most twice this).
void BM_CopyOfAConvertedFrame(benchmark::State& state) {
  std::vector<uint32_t> from(kScreenWidth * kScreenHeight, 1), to(kScreenWidth * kScreenHeight);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyOfAConvertedFrame)->Unit(benchmark::kMicrosecond);

// What changes from one frame of the advertisement to the next: a star or
// two in most rows, the two lines, the scroller's dots (some 1200 pixels in
// 170 rows, 11000 pixels from the first change to the last in each row).
std::vector<uint8_t> FrameBefore(Machine& m) {
  std::vector<uint8_t> before(FrameBuffer(m), FrameBuffer(m) + kScreenWidth * kScreenHeight);
  for (int y = 0; y < 170; ++y) {
    before[y * kScreenWidth + (y * 37) % 260] ^= 1;
    before[y * kScreenWidth + (y * 37) % 260 + 60] ^= 1;
  }
  return before;
}

// Each against a copy of 256,000 bytes in the same loop, so the ratios come
// from the same moments of a shared machine: the whole frame converted (a
// DAC change) and a frame's changes converted (every other frame).
void BM_ConversionOverCopy(benchmark::State& state) {
  Machine& m = Frame();
  std::vector<uint32_t> argb(kScreenWidth * kScreenHeight), copy(argb.size());
  std::vector<uint8_t> kept = FrameBefore(m);
  FrameChanges changes;
  TakeChanges(FrameBuffer(m), kept.data(), changes);
  std::vector<WindowRect> rects;
  ChangedRects(changes, rects);
  int64_t whole_ns = 0, changes_ns = 0, copy_ns = 0;
  for (auto _ : state) {
    int64_t t0 = MonotonicNs();
    FrameToArgb(FrameBuffer(m), m.vga.dac_rgb, argb.data());
    benchmark::ClobberMemory();
    int64_t t1 = MonotonicNs();
    ConvertRects(FrameBuffer(m), m.vga.dac_rgb, rects, argb.data());
    benchmark::ClobberMemory();
    int64_t t2 = MonotonicNs();
    std::memcpy(copy.data(), argb.data(), argb.size() * 4);
    benchmark::ClobberMemory();
    int64_t t3 = MonotonicNs();
    whole_ns += t1 - t0;
    changes_ns += t2 - t1;
    copy_ns += t3 - t2;
  }
  state.counters["whole_over_copy"] = double(whole_ns) / double(copy_ns);
  state.counters["changes_over_copy"] = double(changes_ns) / double(copy_ns);
}
BENCHMARK(BM_ConversionOverCopy)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_ScaleFrame)
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1920, 1440})
    ->Unit(benchmark::kMicrosecond);

void BM_ScaleFrameChanges(benchmark::State& state) {
  Machine& m = Frame();
  std::vector<uint8_t> before = FrameBefore(m);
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

// The two halves of what the host does at a retrace, apart: the frame
// compared with the one kept and the changed tiles taken, alternating between
// two frames so every pass finds changes; then the tiles as rectangles.
void BM_TakeChanges(benchmark::State& state) {
  Machine& m = Frame();
  std::vector<uint8_t> a(FrameBuffer(m), FrameBuffer(m) + kScreenWidth * kScreenHeight);
  std::vector<uint8_t> b = FrameBefore(m), kept = a;
  FrameChanges changes;
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    TakeChanges(odd ? b.data() : a.data(), kept.data(), changes);
    benchmark::DoNotOptimize(changes.changed.data());
    ClearChanges(changes);
  }
}
BENCHMARK(BM_TakeChanges)->Unit(benchmark::kMicrosecond);

void BM_ChangedRects(benchmark::State& state) {
  Machine& m = Frame();
  std::vector<uint8_t> kept = FrameBefore(m);
  FrameChanges changes;
  TakeChanges(FrameBuffer(m), kept.data(), changes);
  std::vector<WindowRect> rects;
  for (auto _ : state) {
    ChangedRects(changes, rects);
    benchmark::DoNotOptimize(rects.data());
  }
}
BENCHMARK(BM_ChangedRects)->Unit(benchmark::kMicrosecond);

// The same changes as the host now finds and paints them: tiles compared at
// the retrace, then only the changed pixels scaled.
void BM_TakeAndScaleChanges(benchmark::State& state) {
  Machine& m = Frame();
  std::vector<uint8_t> a(FrameBuffer(m), FrameBuffer(m) + kScreenWidth * kScreenHeight);
  std::vector<uint8_t> b = FrameBefore(m);
  std::vector<uint8_t> kept = a, shown = a;
  std::vector<uint32_t> window(960 * 720);
  FrameChanges changes;
  std::vector<WindowRect> rects;
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    TakeChanges(odd ? b.data() : a.data(), kept.data(), changes);
    ChangedRects(changes, rects);
    ClearChanges(changes);
    ScaleRects(kept.data(), shown.data(), m.vga.dac_rgb, rects, window.data(), 960 * 4, 960, 720);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TakeAndScaleChanges)->Unit(benchmark::kMicrosecond);

// What a frame costs on this machine before any painting: the thread's own
// CPU time for each sleep to the next retrace and its wake-up, the floor
// under the window's share of a core (70 of them a second).
void BM_SleepToEachRetrace(benchmark::State& state) {
  int64_t next = MonotonicNs(), cpu_ns = 0;
  for (auto _ : state) {
    next += int64_t(kRefreshPeriodNs);
    int64_t before = ThreadCpuNs();
    SleepUntil(next);
    cpu_ns += ThreadCpuNs() - before;
  }
  state.counters["cpu_us_per_frame"] = double(cpu_ns) / 1000 / double(state.iterations());
  state.counters["percent_of_a_core"] =
      100 * double(cpu_ns) / (double(kRefreshPeriodNs) * double(state.iterations()));
}
BENCHMARK(BM_SleepToEachRetrace)->Iterations(140)->Unit(benchmark::kMillisecond);

// The changes of one frame found and painted into a 960 x 720 picture, as the
// window does once per retrace: back to back (caches warm), and after a sleep
// to each retrace as in the window, where on a virtual machine the caches and
// the address translations may come back cold. The time is the work alone,
// and each stage's share is a counter (microseconds a frame).
void ScaleChangesEachFrame(benchmark::State& state, bool sleep_between) {
  Machine& m = Frame();
  std::vector<uint8_t> a(FrameBuffer(m), FrameBuffer(m) + kScreenWidth * kScreenHeight);
  std::vector<uint8_t> b = FrameBefore(m), kept = a, shown = a;
  std::vector<uint32_t> window(960 * 720);
  FrameChanges changes;
  std::vector<WindowRect> rects;
  bool odd = false;
  int64_t next = MonotonicNs(), take_ns = 0, rects_ns = 0, scale_ns = 0;
  for (auto _ : state) {
    if (sleep_between) SleepUntil(next += int64_t(kRefreshPeriodNs));
    int64_t t0 = MonotonicNs();
    odd = !odd;
    TakeChanges(odd ? b.data() : a.data(), kept.data(), changes);
    int64_t t1 = MonotonicNs();
    ChangedRects(changes, rects);
    ClearChanges(changes);
    int64_t t2 = MonotonicNs();
    ScaleRects(kept.data(), shown.data(), m.vga.dac_rgb, rects, window.data(), 960 * 4, 960, 720);
    benchmark::ClobberMemory();
    int64_t t3 = MonotonicNs();
    take_ns += t1 - t0, rects_ns += t2 - t1, scale_ns += t3 - t2;
    state.SetIterationTime(double(t3 - t0) / 1e9);
  }
  double per_frame_us = 1000.0 * double(state.iterations());
  state.counters["take_us"] = double(take_ns) / per_frame_us;
  state.counters["rects_us"] = double(rects_ns) / per_frame_us;
  state.counters["scale_us"] = double(scale_ns) / per_frame_us;
}
void BM_ScaleChangesBackToBack(benchmark::State& state) { ScaleChangesEachFrame(state, false); }
void BM_ScaleChangesAfterASleep(benchmark::State& state) { ScaleChangesEachFrame(state, true); }
BENCHMARK(BM_ScaleChangesBackToBack)
    ->Iterations(140)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaleChangesAfterASleep)
    ->Iterations(140)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
