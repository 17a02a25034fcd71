// A fuzz target for the keeper of ffmpeg's last lines: whatever ffmpeg
// writes, cut anywhere, the lines kept are those a plain reading of the
// whole text gives (its last non-empty lines, each cut at the cap), and the
// memory held stays within the bound.
//
// The input's first byte seeds where the text is cut into reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_loop.h"
#include "host/recorder/video_ffmpeg.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "ffmpeg log: %s\n", what);
  std::abort();
}

// The whole text at once: split at '\n' and '\r', empty lines dropped.
std::string Expected(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    if (line.empty()) return;
    if (line.size() > kLogLineBytes) line = line.substr(0, kLogLineBytes) + " ...";
    lines.push_back(line);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\r')
      end_line();
    else
      line += c;
  }
  end_line();
  std::string out;
  size_t from = lines.size() > size_t(kLogLines) ? lines.size() - kLogLines : 0;
  for (size_t i = from; i < lines.size(); ++i) out += "\n  " + lines[i];
  return out;
}

// What ffmpeg writes: lines ended each way, progress rewritten with CR,
// empty lines, a line past its cap.
const std::string_view kSeeds[] = {
    "ffmpeg version 5.1\n",
    "frame=  100 fps= 50 q=28.0 size=  256kB\r",
    "\n",
    "\r",
    "\r\n",
    "Conversion failed!\n",
    "[libx264 @ 0x55] using cpu capabilities\n",
    "",
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
};

}  // namespace

// For the seeded loop of GCC builds.
std::span<const std::string_view> FuzzSeeds() { return kSeeds; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t seed = data[0] * 2654435761u + 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  FfmpegLog log;
  for (size_t at = 0; at < text.size();) {
    seed = seed * 1103515245u + 12345u;
    size_t n = std::min(text.size() - at, size_t(1 + (seed >> 16) % 700));
    LogTake(log, text.substr(at, n));
    at += n;
    Check(log.lines.size() <= size_t(kLogLines), "more lines than kept");
    Check(log.line.size() <= kLogLineBytes + 4, "a line past its cap");
  }
  Check(LogTail(log) == Expected(text), "the tail differs from the whole text's");
  return 0;
}
