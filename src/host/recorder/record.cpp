// Recording: the program runs headless on the virtual clock, and every frame
// the display takes is written as an indexed PNG, 000000.png on: the pixels
// are the frame buffer's palette indices, the PNG palette is the DAC.
#include "host/recorder/record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/common/png.h"
#include "host/recorder/recorder.h"

namespace {

void WriteFrame(Machine& m, const std::string& path) {
  PngColour palette[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t rgb = m.vga.dac_rgb[i];
    palette[i] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
  }
  // Straight from video memory, without marking it used by the program.
  PngPicture picture{kScreenWidth, kScreenHeight, MemoryAt(m, kFrameBuffer), palette, 256, true};
  std::string error = PngWrite(path, picture);
  if (!error.empty()) throw RecorderFailure{"recording stopped: " + path + ": " + error};
}

std::string FrameName(const std::string& directory, uint64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(n));
  return (std::filesystem::path(directory) / name).string();
}

}  // namespace

int RunRecording(const RecordOptions& options, const std::function<void(Machine&)>& program) {
  const std::string& dir = options.directory;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "%s: cannot record into %s: %s\n", options.run.program_name, dir.c_str(),
                 ec ? ec.message().c_str() : std::strerror(ENOTDIR));
    return 1;
  }
  // Frames of an earlier run would follow this run's and spoil a video made
  // from the folder.
  if (!std::filesystem::is_empty(dir, ec) || ec) {
    std::fprintf(stderr, "%s: cannot record into %s: %s\n", options.run.program_name, dir.c_str(),
                 ec ? ec.message().c_str() : "it holds files already; give an empty or new folder");
    return 1;
  }
  RecorderSignals signals;
  Recorder recorder;
  recorder.run = options.run;
  uint64_t frames = 0;
  recorder.frame = [&](Machine& shown) { WriteFrame(shown, FrameName(dir, frames++)); };
  return RunRecorder(recorder, program);
}
