// Turns a BIN text picture (160 bytes a row: character, attribute) into a
// C++ array of cells, with one cell of character 0 on attribute 0 after the
// last row, as the program draws it.
//
//   bin_to_cells picture.bin picture.cpp header.h ArrayName
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s picture.bin out.cpp header.h ArrayName\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty() || bytes.size() % 160 != 0) {
    std::fprintf(stderr, "%s: %zu bytes, not whole rows of 160\n", argv[1], bytes.size());
    return 1;
  }
  bytes.push_back(0);
  bytes.push_back(0);

  std::string source = argv[1];
  source = source.substr(source.find_last_of('/') + 1);
  std::string out = "// Generated from " + source + " by bin_to_cells.\n";
  out += "#include \"" + std::string(argv[3]) + "\"\n\n";
  out += "const std::array<PictureCell, " + std::to_string(bytes.size() / 2) + "> " + argv[4] +
         " = {{\n";
  for (size_t i = 0; i < bytes.size(); i += 2) {
    char cell[24];
    std::snprintf(cell, sizeof cell, "{%u, %u},", bytes[i], bytes[i + 1]);
    out += i % 16 == 0 ? "    " : " ";
    out += cell;
    if (i % 16 == 14 || i + 2 == bytes.size()) out += "\n";
  }
  out += "}};\n";

  std::ofstream file(argv[2], std::ios::binary);
  file << out;
  if (!file.flush()) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
