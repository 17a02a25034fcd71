// Recording: the program runs headless on the virtual clock, and every frame
// the display takes is written as an indexed PNG, 000000.png on: the pixels
// are the frame buffer's palette indices, the PNG palette is the DAC.
#include "host/record.h"

#include <cstdio>
#include <filesystem>

#include "host/headless.h"
#include "host/png.h"

namespace {

struct RecordFailure {
  std::string message;
};

void WriteFrame(Machine& m, const std::string& path) {
  PngColour palette[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t rgb = m.vga.dac_rgb[i];
    palette[i] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
  }
  // Straight from video memory, without marking it used by the program.
  PngPicture picture{kScreenWidth, kScreenHeight, MemoryAt(m, kFrameBuffer), palette, 256, true};
  std::string error = PngWrite(path, picture);
  if (!error.empty()) throw RecordFailure{path + ": " + error};
}

std::string FrameName(const std::string& directory, uint64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(n));
  return (std::filesystem::path(directory) / name).string();
}

}  // namespace

int RunRecording(const RecordOptions& options, const std::function<void(Machine&)>& program) {
  std::error_code ec;
  std::filesystem::create_directories(options.directory, ec);
  if (ec || !std::filesystem::is_directory(options.directory)) {
    std::fprintf(stderr, "cannot record into %s: %s\n", options.directory.c_str(),
                 ec ? ec.message().c_str() : "not a directory");
    return 1;
  }
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeysAtFrame(host, "\x1B", options.key_at_frame);  // Esc, as the scroller asks
  uint64_t frames = 0;
  host.on_frame = [&](Machine& shown) { WriteFrame(shown, FrameName(options.directory, frames++)); };
  try {
    program(m);
  } catch (const HaltRequest& halt) {
    return halt.code;
  } catch (const RecordFailure& failure) {
    std::fprintf(stderr, "recording stopped: %s\n", failure.message.c_str());
    return 1;
  }
  return 0;
}
