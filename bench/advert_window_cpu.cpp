// The CPU that advert and its X server use while advert's frame loop runs in
// a window on a private Xvfb, at 960 x 720 and resized to 640 x 400: run time
// of all their threads from the kernel's nanosecond counters
// (/proc/PID/task/*/schedstat) over ten seconds, after two for start-up.
// With ADVERT_BASELINE naming another advert binary, that one is measured in
// the same run, alone and then side by side with this one over the same ten
// seconds (the paired figures, `baseline_*` and `both_over_baseline`), which
// is what to compare on a shared machine, where one run's figure moves by a
// fifth from the next.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/xvfb.h"

namespace {

// Nanoseconds that all threads of `pid` have run.
double RunNs(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(task.path() / "schedstat");
    unsigned long long ran = 0;
    if (f >> ran) total += double(ran);
  }
  return total;
}

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// One advert in a window of w x h on an Xvfb of its own.
struct WindowRun {
  Xvfb xvfb;
  pid_t advert = -1;
  double advert_ns = 0, xvfb_ns = 0;  // at the start of the measured span

  std::string Start(const std::string& binary, int w, int h) {
    if (!xvfb.Start()) return "could not start Xvfb";
    ScopedEnv display("DISPLAY", xvfb.display.c_str());
    advert = SpawnOnDisplay({binary}, xvfb.display, "/dev/null");
    std::string id = FindWindow("advert");
    if (id.empty()) return "no window";
    Shell("xdotool windowsize --sync " + id + " " + std::to_string(w) + " " + std::to_string(h));
    return "";
  }
  void Begin() { advert_ns = RunNs(advert), xvfb_ns = RunNs(xvfb.pid); }
  // The shares of a core over span_ns since Begin, as advert's and its
  // server's counters, under `prefix`.
  void Report(benchmark::State& state, const std::string& prefix, double span_ns) {
    double a = RunNs(advert) - advert_ns, x = RunNs(xvfb.pid) - xvfb_ns;
    state.counters[prefix + "advert_percent"] = 100 * a / span_ns;
    state.counters[prefix + "xvfb_percent"] = 100 * x / span_ns;
    state.counters[prefix + "both_percent"] = 100 * (a + x) / span_ns;
  }
  std::string Stop() {
    kill(advert, SIGTERM);
    int code = WaitForExit(advert, 10000);
    return code == 255 ? "" : "advert ended with " + std::to_string(code);
  }
};

// The binaries at the same time, each with its own server, so that what the
// shared machine does to one it does to the others.
void Measure(benchmark::State& state, const std::vector<std::string>& binaries) {
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) {
    std::vector<WindowRun> runs(binaries.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      std::string error = runs[i].Start(binaries[i], w, h);
      if (!error.empty()) return state.SkipWithError(error.c_str());
    }
    sleep(2);
    for (WindowRun& r : runs) r.Begin();
    double t0 = Seconds();
    sleep(10);
    double span_ns = (Seconds() - t0) * 1e9;
    for (size_t i = 0; i < runs.size(); ++i)
      runs[i].Report(state, i == 0 ? "" : "baseline_", span_ns);
    if (runs.size() == 2)
      state.counters["both_over_baseline"] =
          state.counters["both_percent"] / state.counters["baseline_both_percent"];
    for (WindowRun& r : runs) {
      std::string error = r.Stop();
      if (!error.empty()) return state.SkipWithError(error.c_str());
    }
  }
}

const char* Baseline() {
  const char* baseline = std::getenv("ADVERT_BASELINE");
  return baseline && *baseline ? baseline : nullptr;
}

void BM_AdvertWindowCpu(benchmark::State& state) { Measure(state, {ADVERT_BINARY}); }

void BM_BaselineWindowCpu(benchmark::State& state) {
  if (!Baseline()) return state.SkipWithError("ADVERT_BASELINE names no binary");
  Measure(state, {Baseline()});
}

void BM_PairedWindowCpu(benchmark::State& state) {
  if (!Baseline()) return state.SkipWithError("ADVERT_BASELINE names no binary");
  Measure(state, {ADVERT_BINARY, Baseline()});
}

BENCHMARK(BM_AdvertWindowCpu)->Args({960, 720})->Args({640, 400})->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_BaselineWindowCpu)->Args({960, 720})->Args({640, 400})->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PairedWindowCpu)->Args({960, 720})->Args({640, 400})->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
