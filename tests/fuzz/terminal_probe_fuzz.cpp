// A fuzz target for the reader of the character set probe's answer: the
// caller's bytes, cut into reads of random sizes.
//
// The input's first byte seeds the cuts; the rest are the caller's bytes.
// Checked on every input against a regular expression over the whole
// input: the first answer it finds is the one the reader takes, with the
// same column; every other byte comes out as a key, in order; the reader
// never holds more than one answer's length; and the cuts change nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "fuzz/fuzz_loop.h"
#include "host/terminal/terminal_probe.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "probe reader: %s\n", what);
  std::abort();
}

// Cursor position reports, whole, cut and out of range, among keys.
constexpr std::string_view kSeeds[] = {
    "\x1b[1;2R",
    "\x1b[24;3R",
    "\x1b[99999;99999R",
    "\x1b[;2R",
    "\x1b[1;R",
    "\x1b[",
    "\x1b[1;",
    "\x1b[A",
    "\x1bOP",
    "\x1b",
    "abc",
    "\r",
    "\x03",
    "\xc3\xa9",
    "\x9b"
    "1;2R",
};

}  // namespace

// For the seeded loop of GCC builds.
std::span<const std::string_view> FuzzSeeds() { return kSeeds; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t cuts = data[0] * 2654435761u;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  ProbeReader r;
  std::string keys;
  for (size_t at = 0; at < bytes.size();) {
    cuts = cuts * 1103515245u + 12345u;
    size_t n = std::min<size_t>(bytes.size() - at, 1 + (cuts >> 16) % 9);
    ProbeRead(r, std::string_view(bytes).substr(at, n), keys);
    Check(r.held.size() < kProbeAnswerMax, "holds more than an answer");
    at += n;
  }
  ProbeEnd(r, keys);
  Check(r.held.empty(), "bytes held after the end");

  static const std::regex kAnswer("\x1b\\[[0-9]{1,5};([0-9]{1,5})R");
  std::smatch found;
  if (std::regex_search(bytes, found, kAnswer)) {
    Check(r.answered, "an answer missed");
    Check(r.column == std::stoi(found[1].str()), "another column than the answer's");
    std::string rest =
        bytes.substr(0, static_cast<size_t>(found.position(0))) + found.suffix().str();
    Check(keys == rest, "the keys around the answer changed");
  } else {
    Check(!r.answered, "an answer where there is none");
    Check(keys == bytes, "keys changed where there is no answer");
  }
  return 0;
}
