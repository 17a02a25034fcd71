// A fuzz target for the reader of a terminal's answers, which are a caller's
// bytes. Checked on every input: the result is the same however the bytes
// are split into reads; what is kept stays within its bounds; and whatever
// came before, true answers after it are still read (a new sequence ends
// the one under way, as in a terminal).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "fuzz/fuzz_loop.h"
#include "host/sixel/sixel_probe.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "sixel probe: %s\n", what);
  std::abort();
}

bool Same(const SixelProbe& a, const SixelProbe& b) {
  return a.answered == b.answered && a.sixel == b.sixel && a.registers == b.registers &&
         a.area_w == b.area_w && a.area_h == b.area_h && a.cell_w == b.cell_w &&
         a.cell_h == b.cell_h && a.cells_whole == b.cells_whole && a.keys == b.keys &&
         a.in_sequence == b.in_sequence && a.sequence == b.sequence && a.skipping == b.skipping;
}

bool Bounded(int v) { return v >= 0 && v <= kProbeLargest; }

// A terminal's answers, whole, cut and out of range, among keys.
constexpr std::string_view kSeeds[] = {
    "\x1b[?64;1;2;4;6;9;15;18;21;22c",
    "\x1b[?62;1;2c",
    "\x1b[=67;84;101;114;109;1;3c",
    "\x1b[?1;0;256S",
    "\x1b[?1;3;0S",
    "\x1b[4;600;800t",
    "\x1b[6;20;10t",
    "\x1b[>24;279;0c",
    "\x1b[>19;379;0c",
    "\x1b[4;99999999;99999999t",
    "\x1b[?",
    "\x1b[",
    "\x1bP1$r0m\x1b\\",
    "\x1b[A",
    "a",
    "\x03",
    "\x9b"
    "?62c",
};

}  // namespace

// For the seeded loop of GCC builds.
std::span<const std::string_view> FuzzSeeds() { return kSeeds; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SixelProbe whole, split;
  ProbeFeed(whole, bytes);
  size_t cut = size ? data[0] % (size + 1) : 0;
  ProbeFeed(split, bytes.substr(0, cut));
  ProbeFeed(split, bytes.substr(cut));
  Check(Same(whole, split), "a split read differs");
  Check(whole.keys.size() <= kProbeKeptKeys, "too many keys kept");
  Check(whole.sequence.size() <= kProbeSequence, "a sequence past its limit");
  for (int v : {whole.registers, whole.area_w, whole.area_h, whole.cell_w, whole.cell_h})
    Check(Bounded(v), "a number out of range");
  Check(whole.answered || !whole.sixel, "sixel without an answer");
  ProbeFeed(whole, "\x1b[?1;0;256S\x1b[6;20;10t\x1b[?62;4c");
  Check(whole.answered && whole.sixel, "true device attributes missed");
  Check(whole.registers == 256, "true registers missed");
  Check(whole.cell_w == 10 && whole.cell_h == 20, "true cell size missed");
  return 0;
}
