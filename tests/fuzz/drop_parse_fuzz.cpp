// A fuzz target for the drop file parser: a board's file, or one planted
// in its place, is outside input.
//
// The input's first byte picks the kind of file and how the rest makes
// it: the bytes as they are, a list of pieces (numbers at and past every
// bound, signs, blanks, CR and LF), or a good file of the kind with lines
// replaced by pieces, so that a run without a fuzzer's guidance still
// reaches every needed line and both outcomes. Checked on every input:
// - the parse of the bytes in an exactly sized heap block equals the parse
//   of the same bytes in a string (a read past the end shows under ASan);
// - the same lines with CR LF ends and with LF ends read the same;
// - lines after the last one a kind needs change nothing;
// - what is read is within its range (minutes 0 to 2147483647, a handle of
//   -1 or a descriptor), and a refusal names a line of the file and shows
//   no byte of it that a terminal or a log would take as a control.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_loop.h"
#include "host/door/door_dropfile.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "drop parse: %s\n", what);
  std::abort();
}

constexpr std::string_view kPieces[] = {"\n",
                                        "\r\n",
                                        "\n",
                                        "\r\n",
                                        "0",
                                        "1",
                                        "2",
                                        "7",
                                        "-1",
                                        "-0",
                                        "+5",
                                        " ",
                                        "\t",
                                        "45",
                                        "2147483647",
                                        "2147483648",
                                        "99999999999999999999",
                                        "-2147483649",
                                        "COM0:",
                                        "COM1:",
                                        "com",
                                        "GR",
                                        "gr",
                                        "NG",
                                        "7E",
                                        "x",
                                        "\r",
                                        std::string_view("\0", 1),
                                        "\xff",
                                        "\x1b[2J"};

// A good file of each kind, a line each.
const std::string_view kGoodFiles[3][20] = {
    {"2", "7", "38400", "Mystic", "3", "Zed Zeta", "Zed", "20", "45", "1", "4"},
    {"COM0:", "38400", "8",   "1",  "N",   "Y",  "Y",        "Y",    "Y",  "Zed",
     "Oslo",  "555",   "555", "pw", "100", "12", "01/01/90", "1800", "30", "GR"},
    {"Tarnix", "MIRELUN", "", "COM0", "38400 BAUD,N,8,1", "0", "ZED", "ZETA", "Oslo", "1", "30",
     "20"},
};

// The good file of `kind` with lines replaced or cut as `edits` say: each
// pair of bytes is a line and a piece (or, past the pieces, the end).
std::string EditedGoodFile(int kind, std::string_view edits) {
  std::string lines[20];
  for (int i = 0; i < 20; ++i) lines[i] = kGoodFiles[kind][i];
  size_t count = kind == 1 ? 20 : kind == 0 ? 11 : 12;
  for (size_t i = 0; i + 1 < edits.size(); i += 2) {
    size_t line = static_cast<uint8_t>(edits[i]) % 20;
    size_t piece = static_cast<uint8_t>(edits[i + 1]);
    if (piece < std::size(kPieces))
      lines[line] = kPieces[piece];
    else if (piece == 255)
      count = line;
  }
  std::string text;
  for (size_t i = 0; i < count; ++i) text += lines[i] + (i % 3 ? "\r\n" : "\n");
  return text;
}

struct Parse {
  bool ok = false;
  DropInfo info;
  DropError error;
  friend bool operator==(const Parse&, const Parse&) = default;
};

Parse ParseExactly(DropKind kind, std::string_view text) {
  std::unique_ptr<char[]> block(new char[text.size()]);
  if (!text.empty()) std::memcpy(block.get(), text.data(), text.size());
  Parse p;
  p.ok = DropParse(kind, std::string_view(block.get(), text.size()), p.info, p.error);
  return p;
}

Parse ParseString(DropKind kind, const std::string& text) {
  Parse p;
  p.ok = DropParse(kind, text, p.info, p.error);
  return p;
}

std::string WithoutCr(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string WithCrLf(std::string_view lf) {
  std::string out;
  for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

void CheckRanges(const Parse& p) {
  if (p.ok) {
    Check(p.info.minutes_left >= 0 && p.info.minutes_left <= INT_MAX, "minutes out of range");
    Check(p.info.handle >= -1 && p.info.handle <= INT_MAX, "a handle that is no descriptor");
    Check(p.info.comm_type >= 0, "a negative comm type");
    Check(p.error == DropError{}, "an error beside a success");
    return;
  }
  Check(p.error.line >= 1 && p.error.line <= 20, "an error naming no line the kinds read");
  Check(!p.error.what.empty(), "an error that says nothing");
  for (char c : p.error.what)
    Check(c >= 32 && c < 127, "a message with a byte that is no printable ASCII");
}

}  // namespace

// For the seeded loop of GCC builds.
std::span<const std::string_view> FuzzSeeds() { return kPieces; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const DropKind kinds[] = {DropKind::Door32, DropKind::DoorSys, DropKind::DorInfo};
  DropKind kind = kinds[data[0] % 3];
  std::string text;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 0x80) {
    text = rest;
  } else if (data[0] & 0x40) {
    text = EditedGoodFile(data[0] % 3, rest);
  } else {
    // Every other piece or so ends its line, so twenty lines come soon.
    for (size_t i = 1; i < size; ++i) {
      text += kPieces[(data[i] >> 1) % std::size(kPieces)];
      if (data[i] & 1) text += i % 2 ? "\r\n" : "\n";
    }
  }

  Parse p = ParseString(kind, text);
  Check(ParseExactly(kind, text) == p, "a heap block of the bytes reads otherwise than a string");
  CheckRanges(p);

  std::string lf = WithoutCr(text);
  Parse with_lf = ParseExactly(kind, lf);
  Check(ParseExactly(kind, WithCrLf(lf)) == with_lf, "CR LF line ends read otherwise than LF");

  // Lines past the twentieth are never needed.
  if (with_lf.ok || with_lf.error.what.find("is missing") == std::string::npos) {
    std::string longer = lf + "\n";
    for (int line = 0; line < 21; ++line) longer += "junk\n";
    Check(ParseExactly(kind, longer) == with_lf, "lines after the needed ones changed the reading");
  }
  return 0;
}
