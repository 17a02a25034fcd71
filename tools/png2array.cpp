// Turns an indexed PNG into constant arrays for the build:
//
//   png2array IN.png OUT.cpp HEADER NAME WIDTH HEIGHT [PALETTE_NAME ENTRIES]
//
// NAME gets the pixels (palette indices, row by row, top row first);
// PALETTE_NAME, if given, the first ENTRIES palette colours as 6-bit DAC
// triples. HEADER declares both, so the compiler checks the sizes. The size
// of the picture is checked here, so a wrongly sized PNG fails the build.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/png.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "png2array: %s\n", what.c_str());
  std::exit(1);
}

PngImage Read(const char* path) {
  PngImage img;
  std::string error = PngRead(path, img);
  if (!error.empty()) Fail(std::string(path) + ": " + error);
  return img;
}

void WriteBytes(FILE* out, const std::string& name, const std::vector<unsigned>& bytes) {
  std::fprintf(out, "const std::array<uint8_t, %zu> %s = {", bytes.size(), name.c_str());
  for (size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(out, "%s%u,", i % 20 == 0 ? "\n    " : " ", bytes[i]);
  std::fprintf(out, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 9)
    Fail("usage: png2array IN.png OUT.cpp HEADER NAME WIDTH HEIGHT [PALETTE_NAME ENTRIES]");
  PngImage img = Read(argv[1]);
  unsigned width = std::strtoul(argv[5], nullptr, 10);
  unsigned height = std::strtoul(argv[6], nullptr, 10);
  if (img.width != int(width) || img.height != int(height))
    Fail(std::string(argv[1]) + " is " + std::to_string(img.width) + "x" +
         std::to_string(img.height) + ", not " + argv[5] + "x" + argv[6]);

  std::vector<unsigned> pixels(img.pixels.begin(), img.pixels.end());
  std::vector<unsigned> colours;
  if (argc == 9) {
    size_t entries = std::strtoul(argv[8], nullptr, 10);
    if (img.palette.size() < entries)
      Fail(std::string(argv[1]) + " has fewer than " + argv[8] + " palette entries");
    for (size_t i = 0; i < entries; ++i)
      for (unsigned c : img.palette[i]) colours.push_back(c >> 2);  // the DAC takes 6 bits
  }

  std::string tmp = std::string(argv[2]) + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "w");
  if (!out) Fail("cannot write " + tmp);
  std::fprintf(out, "// Made by png2array from %s; edit the PNG, not this file.\n", argv[1]);
  std::fprintf(out, "#include \"%s\"\n\n", argv[3]);
  WriteBytes(out, argv[4], pixels);
  if (argc == 9) WriteBytes(out, argv[7], colours);
  if (std::fclose(out) != 0 || std::rename(tmp.c_str(), argv[2]) != 0)
    Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
