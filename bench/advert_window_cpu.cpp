// The CPU that advert and its X server use while advert's frame loop runs in
// a window on a private Xvfb, at 960 x 720 and resized to 640 x 400: run time
// of all their threads from the kernel's nanosecond counters
// (/proc/PID/task/*/schedstat) over ten seconds, after two for start-up.
// With ADVERT_BASELINE naming another advert binary, that one is measured in
// the same run, so the two can be compared on the same loaded machine.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

void Measure(benchmark::State& state, const std::string& binary) {
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) {
    Xvfb xvfb;
    if (!xvfb.Start()) {
      state.SkipWithError("could not start Xvfb");
      return;
    }
    ScopedEnv display("DISPLAY", xvfb.display.c_str());
    pid_t advert = SpawnOnDisplay({binary}, xvfb.display, "/dev/null");
    std::string id = FindWindow("advert");
    if (id.empty()) {
      state.SkipWithError("no window");
      return;
    }
    Shell("xdotool windowsize --sync " + id + " " +
          std::to_string(w) + " " + std::to_string(h));
    sleep(2);
    double a0 = RunNs(advert), x0 = RunNs(xvfb.pid), t0 = Seconds();
    sleep(10);
    double a1 = RunNs(advert), x1 = RunNs(xvfb.pid), t1 = Seconds();
    kill(advert, SIGTERM);
    int code = WaitForExit(advert, 10000);
    if (code != 255) {
      state.SkipWithError(("advert ended with " + std::to_string(code)).c_str());
      return;
    }
    double span_ns = (t1 - t0) * 1e9;
    state.counters["advert_percent"] = 100 * (a1 - a0) / span_ns;
    state.counters["xvfb_percent"] = 100 * (x1 - x0) / span_ns;
    state.counters["both_percent"] = 100 * (a1 - a0 + x1 - x0) / span_ns;
  }
}

void BM_AdvertWindowCpu(benchmark::State& state) { Measure(state, ADVERT_BINARY); }

void BM_BaselineWindowCpu(benchmark::State& state) {
  const char* baseline = std::getenv("ADVERT_BASELINE");
  if (!baseline || !*baseline) {
    state.SkipWithError("ADVERT_BASELINE names no binary");
    return;
  }
  Measure(state, baseline);
}

BENCHMARK(BM_AdvertWindowCpu)->Args({960, 720})->Args({640, 400})->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_BaselineWindowCpu)->Args({960, 720})->Args({640, 400})->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
