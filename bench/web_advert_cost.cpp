// The web build's cost per emulated frame of advert against the native
// build's, on this machine: the whole intro on the virtual clock with the key
// at frame 300 (1,380 frames), each frame converted to 32-bit pixels through
// the DAC. Natively on the headless host, two ways: the whole frame
// (FrameToArgb) and as the window paints, only what changed under an
// unchanged DAC (ScaleFrame at 320x200); the ratio is to the faster. In the
// browser, advert.html run by web/test/bench_advert.js in headless Chromium
// (needs `make web`), which converts only what changed, eight pixels at a
// time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "advert/flow.h"
#include "host/frames/frame_pixels.h"
#include "host/headless/headless.h"

namespace {

const std::filesystem::path kRoot = std::filesystem::path(__FILE__).parent_path().parent_path();
double g_native_us_per_frame = 0;  // the faster native way

void BM_AdvertNativePerFrame(benchmark::State& state) {
  std::vector<uint32_t> argb(kScreenWidth * kScreenHeight);
  std::vector<uint8_t> shown(kScreenWidth * kScreenHeight);
  std::array<uint32_t, 256> shown_dac{};
  uint64_t frames = 0;
  std::chrono::nanoseconds spent{0};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Machine m;
    MachineReset(m);
    HeadlessHost host;
    HeadlessAttach(m, host);
    ScriptKeysAtFrame(host, "\x1B", 300);
    bool first = true;
    host.on_frame = [&](Machine& at) {
      const uint8_t* frame = MemoryAt(at, kFrameBuffer);
      if (state.range(0) == 0) {
        FrameToArgb(frame, at.vga.dac_rgb, argb.data());
        benchmark::DoNotOptimize(argb.data());
        return;
      }
      bool whole = first || at.vga.dac_rgb != shown_dac;
      ScaleFrame(frame, whole ? nullptr : shown.data(), at.vga.dac_rgb, argb.data(),
                 kScreenWidth * 4, kScreenWidth, kScreenHeight, nullptr);
      std::copy(frame, frame + shown.size(), shown.begin());
      shown_dac = at.vga.dac_rgb;
      first = false;
      benchmark::DoNotOptimize(argb.data());
    };
    try {
      Advert a{m};
      AdvertMain(a);
    } catch (const HaltRequest&) {
    }
    frames += host.frames_shown;
    spent += std::chrono::steady_clock::now() - start;
  }
  state.counters["us_per_frame"] = spent.count() / 1e3 / static_cast<double>(frames);
}
BENCHMARK(BM_AdvertNativePerFrame)
    ->ArgName("changed_only")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// Runs the page five times and takes the fastest, as Google Benchmark takes
// many native runs.
void BM_AdvertWebPerFrame(benchmark::State& state) {
  std::filesystem::path site = kRoot / "build-web" / "site";
  if (!std::filesystem::exists(site / "advert.wasm")) {
    state.SkipWithError("no web build: run make web");
    return;
  }
  std::string command = "NODE_PATH='" + (kRoot / "build-web/npm/node_modules").string() +
                        "' VORN_WEB_SITE='" + site.string() + "' node '" +
                        (kRoot / "web/test/bench_advert.js").string() + "' 5";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    char line[4096] = {};
    bool read = p && std::fgets(line, sizeof line, p);
    if (!p || pclose(p) != 0 || !read) {
      state.SkipWithError("the browser run failed");
      return;
    }
    double ms = 0;
    if (std::sscanf(line, "{\"ms_per_frame\":%lf", &ms) != 1) {
      state.SkipWithError(line);
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    state.counters["us_per_frame"] = ms * 1e3;
    if (g_native_us_per_frame > 0)
      state.counters["web_to_native"] = ms * 1e3 / g_native_us_per_frame;
  }
}
BENCHMARK(BM_AdvertWebPerFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Remembers the native figure for the ratio.
struct NativeFigure : benchmark::ConsoleReporter {
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.benchmark_name().starts_with("BM_AdvertNativePerFrame")) {
        double us = r.counters.at("us_per_frame");
        if (g_native_us_per_frame == 0 || us < g_native_us_per_frame) g_native_us_per_frame = us;
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  NativeFigure reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
