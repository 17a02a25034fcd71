// advert --video of the default intro (the key at frame 700, 1780 frames):
// wall time of the whole run, ffmpeg included, as a ratio of the intro's own
// length on a VGA, 1780 frames at 125875/1796 Hz = 25.4 s. Below 0.5, a video
// is ready before one could watch the intro twice.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

constexpr double kIntroSeconds = 1780 * 1796.0 / 125875;

double CpuSeconds(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void Video(benchmark::State& state, const char* name) {
  TempWorkDir work;
  std::string command = std::string(ADVERT_BINARY) + " --video " + name + " </dev/null";
  for (auto _ : state) {
    std::filesystem::remove(name);
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("advert --video failed");
      return;
    }
    getrusage(RUSAGE_CHILDREN, &after);
    state.SetIterationTime(seconds);
    // CPU of advert and ffmpeg together, less noisy than the wall time on a
    // shared machine.
    state.counters["cpu_s"] = CpuSeconds(after) - CpuSeconds(before);
    state.counters["of_intro"] = seconds / kIntroSeconds;
    state.counters["MB"] = double(std::filesystem::file_size(name)) / 1e6;
  }
}

BENCHMARK_CAPTURE(Video, mp4, "intro.mp4")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Video, mkv, "intro.mkv")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Video, gif, "intro.gif")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
