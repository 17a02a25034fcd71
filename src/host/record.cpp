// Recording: the program runs headless on the virtual clock, and every frame
// the display takes is written as an indexed PNG, 000000.png on: the pixels
// are the frame buffer's palette indices, the PNG palette is the DAC.
#include "host/record.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/headless.h"

namespace {

struct RecordFailure {
  std::string message;
};

void WriteFrame(Machine& m, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw RecordFailure{path + ": " + std::strerror(errno)};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw RecordFailure{path + ": cannot write the PNG"};
  }
  png_init_io(png, f);
  // Speed over size: some 1800 frames make one recording.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t rgb = m.vga.dac_rgb[i];
    palette[i] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
  }
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  // Straight from video memory, without marking it used by the program.
  uint8_t* screen = MemoryAt(m, kFrameBuffer);
  for (int y = 0; y < kScreenHeight; ++y) png_write_row(png, screen + y * kScreenWidth);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  bool written = !std::ferror(f);
  if (std::fclose(f) != 0 || !written)
    throw RecordFailure{path + ": " + std::strerror(errno ? errno : EIO)};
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
