// The CPU that advert uses while its frame loop runs in a window on a private
// Xvfb: user and system time of all its threads over ten seconds, from
// /proc/PID/stat, after a second for start-up.
#include <benchmark/benchmark.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "support/xvfb.h"

namespace {

// utime + stime of `pid`, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // after the command name
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void BM_AdvertWindowCpu(benchmark::State& state) {
  Xvfb xvfb;
  if (!xvfb.Start()) {
    state.SkipWithError("could not start Xvfb");
    return;
  }
  for (auto _ : state) {
    pid_t advert = SpawnOnDisplay({ADVERT_BINARY}, xvfb.display, "/dev/null");
    sleep(1);
    double cpu0 = CpuSeconds(advert), t0 = Seconds();
    sleep(10);
    double cpu1 = CpuSeconds(advert), t1 = Seconds();
    kill(advert, SIGTERM);
    int code = WaitForExit(advert, 10000);
    if (code != 255) {
      state.SkipWithError(("advert ended with " + std::to_string(code)).c_str());
      return;
    }
    state.counters["cpu_percent_of_a_core"] = 100 * (cpu1 - cpu0) / (t1 - t0);
    state.counters["start_up_cpu_ms"] = 1000 * cpu0;
  }
}
BENCHMARK(BM_AdvertWindowCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
