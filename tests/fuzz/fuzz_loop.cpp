// Runs a fuzz target where libFuzzer is not at hand (GCC builds): every seed
// below, then seeded random inputs made of pieces of the seeds and random
// bytes. `fuzz_TARGET [INPUTS]` (20000 by default); the same inputs on every
// run, so a failure repeats.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// What callers send: the key sequences of the common terminals, UTF-8 of
// every length, broken sequences, controls, cursor position reports.
constexpr std::string_view kSeeds[] = {
    "\x1b[A", "\x1bOB", "\x1b[[A", "\x1b[1;5C", "\x1b[24~", "\x1b[3~", "\x1b[V", "\x1b[@",
    "\x1bOP", "\x1b[Z", "\x1b[<0;12;5M", "\x1b[?1;2c", "\x1b", "\x1b\x1b[B", "\x1b[999999999~",
    "\r\n", "\r", "\n", "\x7f", "\b", "\x03", std::string_view("\0", 1), "abc", "\xc3\xa9",
    "\xe2\x96\x91", "\xf0\x9f\x98\x80", "\xc3", "\xe2\x96", "\xc0\xaf", "\xed\xa0\x80", "\xff\xfe",
    "\x80", "\x9b" "A", "\x1b[1;2R", "\x1b[24;3R", "\x1b[99999;99999R", "\x1b[;2R",
};

}  // namespace

int main(int argc, char** argv) {
  long inputs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
  std::mt19937_64 rng(20261223);
  for (std::string_view seed : kSeeds) {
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
        input += kSeeds[rng() % std::size(kSeeds)];
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  std::printf("%zu seeds and %ld inputs, no fault\n", std::size(kSeeds), inputs);
  return 0;
}
