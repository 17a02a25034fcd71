// The native side of the browser tests: runs vorn-ask on the headless host
// with the given DOS key bytes, in the given directory, and prints the text
// screen as it was when the keys ran out (or the program ended) as JSON:
//   {"code": N, "cursor": [column, row, visible],
//    "rows": ["...", ...25 rows of UTF-8...], "attrs": ["07 1f ...", ...]}
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/headless/headless.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "request/request_flow.h"
#include "request/vorn_ask.h"

namespace {

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void PrintScreen(const Machine& m, int code) {
  std::printf("{\"code\": %d, \"cursor\": [%d, %d, %s],\n \"rows\": [", code, WhereX(m), WhereY(m),
              CursorVisible(m) ? "true" : "false");
  for (int row = 1; row <= kTextRows; ++row) {
    std::string text;
    for (int column = 1; column <= kTextColumns; ++column)
      AppendUtf8(text, kCp437ToUnicode[CellChar(m, column, row)]);
    std::printf("%s%s", row > 1 ? ",\n  " : "", JsonString(text).c_str());
  }
  std::printf("],\n \"attrs\": [");
  for (int row = 1; row <= kTextRows; ++row) {
    std::string attrs;
    for (int column = 1; column <= kTextColumns; ++column) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", CellAttr(m, column, row));
      attrs += hex;
    }
    std::printf("%s\"%s\"", row > 1 ? ",\n  " : "", attrs.c_str());
  }
  std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: web_reference KEYS_FILE DIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string keys((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    std::perror(argv[1]);
    return 1;
  }
  if (chdir(argv[2]) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeys(host, keys);
  int code = 0;
  try {
    VornAsk s{m};
    VornAskMain(s);
  } catch (const HaltRequest& h) {
    code = h.code;
  }
  PrintScreen(m, code);
  return 0;
}
