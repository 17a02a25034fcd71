// The sixel terminal's cost: one frame's changes against the whole frame,
// in microseconds and bytes, over the whole intro on the virtual clock with
// the key at frame 700 (1,781 frames), per phase (the loop before the key,
// the zoom, the credit line, the fade). Goal: on average at most a quarter
// of a whole frame's bytes, and encoding under 10 % of a frame's 14.3 ms.
// The scale is the argument pair (2 x 2, the default terminal's; 5 x 6,
// the exact 4:3 one), the cells 10 x 20 pixels; the third argument 1 sends
// whole cells, as a terminal that keeps one image a cell (mlterm) needs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "advert/flow.h"
#include "advert/zoom_transition.h"
#include "host/headless/headless.h"
#include "host/sixel/sixel_frame.h"

namespace {

constexpr uint64_t kKeyFrame = 700;

struct Phase {
  const char* name;
  uint64_t end;  // first frame after it
};
constexpr Phase kPhases[] = {
    {"loop", kKeyFrame},
    {"zoom", kKeyFrame + kZoomSteps},
    {"credit", kKeyFrame + kZoomSteps + kTransitionEndFrame - 1},
    {"fade", UINT64_MAX},
};

struct Tally {
  uint64_t frames = 0, bytes = 0, whole_bytes = 0;
  std::chrono::nanoseconds changes{0}, whole{0};
};

// Runs the intro once, each frame encoded both ways.
void RunIntro(SixelScale scale, bool cells_whole, Tally (&phases)[4], Tally& all) {
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeysAtFrame(host, "\x1B", kKeyFrame);
  SixelView view;
  view.cells_whole = cells_whole;
  SixelViewStart(view, {scale, 10, 20, 1, 1});
  std::string out, whole;
  uint64_t n = 0;
  host.on_frame = [&](Machine& at) {
    const uint8_t* frame = MemoryAt(at, kFrameBuffer);
    int phase = 0;
    while (n >= kPhases[phase].end) ++phase;
    Tally& t = phases[phase];
    out.clear();
    whole.clear();
    auto start = std::chrono::steady_clock::now();
    SixelViewTake(view, frame);
    SixelViewDraw(view, frame, at.vga.dac, out);
    auto middle = std::chrono::steady_clock::now();
    SixelImage(frame, at.vga.dac, scale, {0, 0, SixelWidth(scale), SixelHeight(scale)}, whole);
    auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(whole.data());
    for (Tally* x : {&t, &all}) {
      ++x->frames;
      x->bytes += out.size();
      x->whole_bytes += whole.size();
      x->changes += middle - start;
      x->whole += end - middle;
    }
    ++n;
  };
  try {
    Advert a{m};
    AdvertMain(a);
  } catch (const HaltRequest&) {
  }
}

void BM_SixelIntro(benchmark::State& state) {
  SixelScale scale{int(state.range(0)), int(state.range(1))};
  Tally phases[4], all;
  for (auto _ : state) RunIntro(scale, state.range(2) != 0, phases, all);
  auto per = [](uint64_t v, uint64_t frames) { return double(v) / double(frames); };
  state.counters["changes_bytes_per_frame"] = per(all.bytes, all.frames);
  state.counters["whole_bytes_per_frame"] = per(all.whole_bytes, all.frames);
  state.counters["changes_us_per_frame"] = per(uint64_t(all.changes.count()), all.frames) / 1e3;
  state.counters["whole_us_per_frame"] = per(uint64_t(all.whole.count()), all.frames) / 1e3;
  state.counters["bytes_share_of_whole"] = double(all.bytes) / double(all.whole_bytes);
  state.counters["time_share_of_frame"] =
      per(uint64_t(all.changes.count()), all.frames) / 14268123.0;
  for (int p = 0; p < 4; ++p) {
    std::string name = kPhases[p].name;
    state.counters[name + "_bytes_per_frame"] = per(phases[p].bytes, phases[p].frames);
    state.counters[name + "_bytes_per_s"] = per(phases[p].bytes, phases[p].frames) * 70.086;
  }
}
BENCHMARK(BM_SixelIntro)
    ->ArgNames({"sx", "sy", "cells"})
    ->Args({2, 2, 0})
    ->Args({2, 2, 1})
    ->Args({3, 4, 0})
    ->Args({5, 6, 0})
    ->Args({5, 6, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
