// Runs a fuzz target where libFuzzer is not at hand (GCC builds): every seed
// of the target, then seeded random inputs made of pieces of the seeds and
// random bytes. `fuzz_TARGET [INPUTS]` (20000 by default); the same inputs on every
// run, so a failure repeats.
#include "fuzz/fuzz_loop.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  long inputs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
  std::mt19937_64 rng(20261223);
  const std::span<const std::string_view> seeds = FuzzSeeds();
  for (std::string_view seed : seeds) {
    for (int head = 0; head < 2; ++head) {
      std::string input = std::string(1, static_cast<char>(head)) + std::string(seed);
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
  }
  for (long i = 0; i < inputs; ++i) {
    std::string input(1, static_cast<char>(rng()));
    size_t pieces = rng() % 40;
    for (size_t p = 0; p < pieces; ++p) {
      if (rng() % 3 == 0)
        input += static_cast<char>(rng());
      else
        input += seeds[rng() % seeds.size()];
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  std::printf("%zu seeds and %ld inputs, no fault\n", seeds.size(), inputs);
  return 0;
}
