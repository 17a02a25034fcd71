/*
 * Turns a rectangle of the frame, enlarged by whole factors, into one sixel image appended to a
 * string. SixelImage goes down the rectangle in bands of six image rows and sorts each band's
 * pixels into column lists by colour, which AppendColour then writes one over the other as runs.
 * Registers are defined inside each image at a colour's first use, so no image relies on an
 * earlier one.
 */
#include "host/sixel_encode.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kBand = 6;  // a sixel is one column of six pixels

// Bits for one frame column within a band, for one colour.
struct ColumnBits {
  int16_t column;
  uint8_t bits;
};

void AppendNumber(int v, std::string& out) {
  char digits[12];
  int n = 0;
  // Digits come out lowest first and are then written backwards; testing at the end makes 0 give
  // one digit.
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) out += digits[--n];
}

// `count` sixels of `bits`; four or more as one repeat.
void AppendRun(int count, uint8_t bits, std::string& out) {
  char c = char('?' + bits);
  // "!4" and the sixel take three characters against four, while a repeat of three would save
  // nothing.
  if (count > 3) {
    out += '!';
    AppendNumber(count, out);
    out += c;
  } else {
    out.append(size_t(count), c);
  }
}

// One colour's sixels across a band: runs of equal bits, gaps as empty
// sixels. `at` is the image column the colour's line has reached.
void AppendColour(const std::vector<ColumnBits>& columns, SixelScale scale, SixelRect r,
                  std::string& out) {
  int at = 0;
  size_t i = 0;
  while (i < columns.size()) {
    uint8_t bits = columns[i].bits;
    int first = columns[i].column, last = first;
    while (i + 1 < columns.size() && columns[i + 1].bits == bits &&
           columns[i + 1].column == last + 1) {
      ++i;
      ++last;
    }
    ++i;
    // Image pixels of the run, cut to the rectangle and counted from its left edge: at scale 3
    // with r.x 10, column 3 covers pixels 9 to 11 and gives from 0, to 2.
    int from = std::max(first * scale.x, r.x) - r.x;
    int to = std::min((last + 1) * scale.x, r.x + r.w) - r.x;
    if (from > at) AppendRun(from - at, 0, out);
    AppendRun(to - from, bits, out);
    at = to;
  }
}

}  // namespace

void SixelRegister(const SixelDac& dac, int index, std::string& out) {
  out += '#';
  AppendNumber(index, out);
  out += ";2";
  for (uint8_t v : dac[size_t(index)]) {
    out += ';';
    AppendNumber(SixelPercent(v), out);
  }
}

void SixelImage(const uint8_t* frame, const SixelDac& dac, SixelScale scale, SixelRect r,
                std::string& out, const FrameChanges* only) {
  // 1:1 pixels; 0 bits transparent; the size given ahead.
  out += "\x1bP9;1;0q\"1;1;";
  AppendNumber(r.w, out);
  out += ';';
  AppendNumber(r.h, out);
  std::array<bool, 256> defined{};
  // Kept between calls to reuse their memory; every list must be empty again when a band ends,
  // since an empty list is what marks a colour as not yet used.
  static thread_local std::array<std::vector<ColumnBits>, 256> colours;
  std::vector<uint8_t> used;
  used.reserve(kBand);
  int first_column = r.x / scale.x, last_column = (r.x + r.w - 1) / scale.x;
  for (int band = r.y; band < r.y + r.h; band += kBand) {
    int rows = std::min(kBand, r.y + r.h - band);
    const uint8_t* lines[kBand];
    const uint8_t* tiles[kBand];
    for (int k = 0; k < rows; ++k) {
      int y = (band + k) / scale.y;
      lines[k] = frame + size_t(y) * kScreenWidth;
      tiles[k] = only ? &only->changed[size_t(y / kTileHeight) * kTilesAcross] : nullptr;
    }
    used.clear();
    for (int column = first_column; column <= last_column; ++column) {
      for (int k = 0; k < rows; ++k) {
        // A skipped pixel sets no bit in any colour, so the terminal keeps what it shows there.
        if (tiles[k] && !tiles[k][column / kTileWidth]) continue;
        uint8_t c = lines[k][column];
        std::vector<ColumnBits>& bits = colours[c];
        if (bits.empty()) used.push_back(c);
        // Columns come in rising order, so only the last entry can be this column, and the lists
        // stay sorted as AppendColour needs.
        if (!bits.empty() && bits.back().column == column)
          bits.back().bits |= uint8_t(1 << k);
        else
          bits.push_back({int16_t(column), uint8_t(1 << k)});
      }
    }
    for (size_t u = 0; u < used.size(); ++u) {
      if (defined[used[u]]) {
        out += '#';
        AppendNumber(used[u], out);
      } else {
        SixelRegister(dac, used[u], out);
        defined[used[u]] = true;
      }
      AppendColour(colours[used[u]], scale, r, out);
      colours[used[u]].clear();
      // '$' goes back to the left edge of the same band for the next colour; '-' below moves to
      // the next band.
      if (u + 1 < used.size()) out += '$';
    }
    if (band + kBand < r.y + r.h) out += '-';
  }
  out += "\x1b\\";
}
