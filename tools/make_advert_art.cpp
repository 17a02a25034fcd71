// Draws advert's artwork and writes it as indexed PNG files:
//
//   make_advert_art PICTURE.png LOGO.png
//
// The picture (320 x 101) is the board's name in ornamental dark-blue letters
// trimmed in gold, with a small emblem at the top centre, on a near-black
// ground. Its shapes are distance fields, shaded in 6-bit RGB and put on the
// picture's own palette, which the PNG carries (entries 0..177; 0 is white
// until the program patches it). The corner logo (21 x 6) is drawn by hand
// below in the eight logo greys.
//
// The output is deterministic; rerun it after changing anything here and
// commit the PNGs, which the build turns into constant arrays.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/png.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 101;
constexpr int kColours = 178;  // palette entries 0..177
constexpr int kBlack = 178;    // the picture's black
constexpr int kPaletteSize = 240;

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Mix(Rgb a, Rgb b, double t) { return a + (b - a) * t; }

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// --- the palette ------------------------------------------------------------

using Palette = std::array<std::array<int, 3>, 256>;

void Ramp(Palette& p, int first, int last, Rgb a, Rgb b) {
  for (int i = first; i <= last; ++i) {
    double t = last == first ? 0 : double(i - first) / (last - first);
    Rgb c = Mix(a, b, t);
    p[i] = {int(std::lround(c.r)), int(std::lround(c.g)), int(std::lround(c.b))};
  }
}

Palette MakePalette() {
  Palette p{};
  p[0] = {63, 63, 63};
  // Warm tones, pale cream over gold and copper to brown.
  Ramp(p, 1, 8, {59, 55, 55}, {59, 52, 42});
  Ramp(p, 8, 18, {59, 52, 42}, {58, 45, 24});
  Ramp(p, 18, 28, {58, 45, 24}, {54, 34, 12});
  Ramp(p, 28, 38, {54, 34, 12}, {46, 24, 10});
  Ramp(p, 38, 52, {46, 24, 10}, {28, 12, 6});
  p[53] = {18, 46, 22};
  p[54] = {9, 34, 14};
  p[55] = {4, 22, 8};
  // Dark blues with a touch of green, then the letters' blues: light to
  // mid (64..74), the body 75, shade (76..83).
  const int deep[8][3] = {{0, 5, 21}, {0, 4, 18}, {0, 3, 15}, {0, 2, 12},
                          {0, 2, 10}, {0, 1, 8},  {0, 1, 6},  {0, 0, 4}};
  for (int i = 0; i < 8; ++i) p[56 + i] = {deep[i][0], deep[i][1], deep[i][2]};
  Ramp(p, 64, 74, {27, 33, 58}, {3, 4, 23});
  p[75] = {0, 0, 20};
  Ramp(p, 76, 83, {0, 0, 18}, {0, 0, 4});
  p[84] = {0, 0, 2};
  Ramp(p, 85, 100, {1, 1, 2}, {10, 9, 15});  // near-black greys
  // Violets: the darkest closely spaced, for the ground's glow.
  const int dusk[10][3] = {{1, 0, 3}, {1, 0, 4}, {2, 0, 4}, {2, 0, 5}, {3, 0, 5},
                           {3, 0, 6}, {3, 0, 7}, {4, 0, 7}, {4, 0, 8}, {5, 0, 9}};
  for (int i = 0; i < 10; ++i) p[101 + i] = {dusk[i][0], dusk[i][1], dusk[i][2]};
  Ramp(p, 111, 122, {5, 2, 11}, {26, 10, 36});
  p[123] = {59, 59, 59};
  const int night[5][3] = {{1, 0, 2}, {1, 1, 3}, {2, 1, 4}, {3, 1, 6}, {4, 2, 8}};
  for (int i = 0; i < 5; ++i) p[124 + i] = {night[i][0], night[i][1], night[i][2]};
  // Rose and terracotta down to a dark reddish brown.
  Ramp(p, 129, 150, {58, 47, 42}, {50, 32, 28});
  Ramp(p, 150, 177, {50, 32, 28}, {35, 16, 18});
  return p;
}

// --- shapes -----------------------------------------------------------------
// Signed distances in pixels: negative inside.

struct Vec {
  double x, y;
};

double Box(Vec p, double x0, double y0, double x1, double y1) {
  double dx = std::max(x0 - p.x, p.x - x1), dy = std::max(y0 - p.y, p.y - y1);
  double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0);
}

double Segment(Vec p, Vec a, Vec b, double radius) {
  double vx = b.x - a.x, vy = b.y - a.y;
  double t = Clamp01(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy));
  return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy) - radius;
}

double Circle(Vec p, Vec c, double radius) { return std::hypot(p.x - c.x, p.y - c.y) - radius; }

// First-order distance to an ellipse: its implicit value over its gradient.
double Ellipse(Vec p, Vec c, double rx, double ry) {
  double x = (p.x - c.x) / rx, y = (p.y - c.y) / ry;
  double g = std::sqrt(x * x + y * y);
  if (g < 1e-9) return -std::min(rx, ry);
  double gx = x / (rx * g), gy = y / (ry * g);
  return (g - 1) / std::sqrt(gx * gx + gy * gy);
}

double Band(Vec p, double top, double bottom) { return std::max(top - p.y, p.y - bottom); }

double Union(double a, double b) { return std::min(a, b); }
double Cut(double a, double b) { return std::max(a, -b); }
double Meet(double a, double b) { return std::max(a, b); }

constexpr double kShift = -4;  // centres the word

// The word: a round capital O, then n, y and k with slab serifs; thick
// strokes 12..13 pixels, hairlines 6.
double Letters(Vec q) {
  Vec p{q.x - kShift, q.y};
  double o = Cut(Ellipse(p, {62, 52}, 35, 34), Ellipse(p, {63, 52}, 19, 27));

  double n = Box(p, 104, 42, 118, 86);
  n = Union(
      n, Meet(Cut(Ellipse(p, {130, 64}, 26, 22), Ellipse(p, {130, 65}, 12, 15)), Band(p, 0, 68)));
  n = Union(n, Box(p, 142, 60, 156, 86));
  n = Union(n, Box(p, 100, 82, 124, 86));
  n = Union(n, Box(p, 136, 82, 160, 86));
  n = Union(n, Box(p, 100, 42, 118, 46));

  double y = Meet(Segment(p, {171, 40}, {193, 84}, 7.2), Band(p, 42, 86));
  y = Union(y, Meet(Segment(p, {224, 42}, {186, 96}, 3), Band(p, 42, 100)));
  y = Union(y, Segment(p, {186, 96}, {176, 96}, 3));
  y = Union(y, Circle(p, {173, 94}, 4.5));
  y = Union(y, Box(p, 164, 42, 184, 46));
  y = Union(y, Box(p, 212, 42, 232, 46));

  double k = Box(p, 237, 18, 252, 86);
  k = Union(k, Box(p, 232, 18, 252, 22));
  k = Union(k, Box(p, 232, 82, 258, 86));
  // The arm, and the leg that springs from the arm's underside.
  const Vec arm0{246, 75}, arm1{286, 45};
  k = Union(k, Meet(Segment(p, arm0, arm1, 3.2), Band(p, 42, 86)));
  double ax = arm1.x - arm0.x, ay = arm1.y - arm0.y, alen = std::hypot(ax, ay);
  double below = ((p.x - arm0.x) * -ay + (p.y - arm0.y) * ax) / alen;
  k = Union(k, Meet(Meet(Segment(p, {262, 62}, {290, 88}, 7.6), -below), Band(p, 0, 86)));
  k = Union(k, Box(p, 276, 42, 294, 46));
  k = Union(k, Box(p, 277, 82, 300, 86));

  return Union(Union(o, n), Union(y, k));
}

// Outward normal of a distance field, by central differences.
template <class F>
Vec Normal(F field, Vec p) {
  const double e = 0.3;
  double gx = field({p.x + e, p.y}) - field({p.x - e, p.y});
  double gy = field({p.x, p.y + e}) - field({p.x, p.y - e});
  double len = std::hypot(gx, gy);
  return len < 1e-9 ? Vec{0, -1} : Vec{gx / len, gy / len};
}

// Light from the top left: how much a surface with outward normal n faces it.
double Facing(Vec n) { return -0.6 * n.x - 0.8 * n.y; }

// --- shading ----------------------------------------------------------------

const Rgb kBody{0, 0, 20};
const Rgb kBodyLit{24, 30, 56};
const Rgb kBodyShade{0, 0, 5};
const Rgb kGold{56, 38, 14};
const Rgb kGoldLit{59, 55, 50};
const Rgb kGoldShade{30, 12, 6};

Rgb Metal(double facing) {
  return facing >= 0 ? Mix(kGold, kGoldLit, facing) : Mix(kGold, kGoldShade, -facing);
}

constexpr Vec kEmblem{158, 15.5};
constexpr double kEmblemRadius = 11;

Rgb Ground(Vec p) {
  double gx = (p.x - 160) / 165, gy = (p.y - 52) / 48;
  double glow = std::exp(-(gx * gx + gy * gy) * 0.9);
  Rgb c = Mix(Rgb{0, 0, 0.6}, Rgb{5.5, 0.4, 11}, glow);
  // A faint diamond lattice, strongest in the glow.
  double u = std::fmod(p.x + p.y + 1000, 14.0), v = std::fmod(p.x - p.y + 1000, 14.0);
  if (std::min({u, 14 - u, v, 14 - v}) < 0.55) c = c + Rgb{0.8, 0.4, 2.2} * glow;
  // Fades to black at the band's edges, where the sky begins.
  double edge = Clamp01(std::min(p.y, kHeight - p.y) / 4.0);
  return c * edge;
}

// One-pixel gold wings to each side of the emblem, ending in small diamonds.
double Wings(Vec p) {
  double dx = std::abs(p.x - kEmblem.x), dy = std::abs(p.y - kEmblem.y);
  double d = 1e9;
  if (dx > kEmblemRadius && dx < 58) d = dy - 0.5;
  double diamond = (std::abs(dx - 60) + dy - 2.5) * 0.7071;
  return std::min(d, diamond);
}

// Returns the colour, and whether the spot is plain ground (to be dithered).
Rgb Scene(Vec p, bool& ground) {
  ground = false;
  double d = Letters(p);
  if (d < 0) {
    Vec n = Normal(Letters, p);
    // An engraved hairline inside the thick strokes, on their lit side.
    if (d < -3.4 && d > -4.3 && Facing(n) > 0.35) return Mix(kBody, kBodyLit, 0.45);
    double w = Clamp01(1 + d / 2.2);
    double f = Facing(n) * w;
    return f >= 0 ? Mix(kBody, kBodyLit, f) : Mix(kBody, kBodyShade, -f);
  }
  if (d < 1.6) return Metal(Facing(Normal(Letters, p)) * 0.9);

  double r = std::hypot(p.x - kEmblem.x, p.y - kEmblem.y);
  if (r < kEmblemRadius) {
    Vec radial{(p.x - kEmblem.x) / std::max(r, 1e-9), (p.y - kEmblem.y) / std::max(r, 1e-9)};
    if (r > kEmblemRadius - 3) {
      double t = (r - (kEmblemRadius - 1.5)) / 1.5;
      return Metal(Facing(radial) * t + 0.25 * (1 - std::abs(t)));
    }
    double gx = p.x - kEmblem.x, gy = p.y - kEmblem.y;
    if (std::abs(gx) + std::abs(gy) < 5.5) {  // the gem, cut in four facets
      if (gx < 0 && gy < 0) return {18, 46, 22};
      if (gx > 0 && gy > 0) return {4, 22, 8};
      return {9, 34, 14};
    }
    if (r > kEmblemRadius - 4) return {2, 0, 4};
    return Mix(Rgb{14, 5, 20}, Rgb{4, 1, 8}, r / (kEmblemRadius - 4));
  }
  double wing = Wings(p);
  if (wing < 0) return Metal(0.7 - std::abs(p.x - kEmblem.x) / 40);

  ground = true;
  Rgb c = Ground(p);
  // Shadow of the letters and their trim, down and to the right.
  if (Letters({p.x - 3, p.y - 3}) < 1.6) c = c * 0.15;
  if (Circle(p, {kEmblem.x + 2, kEmblem.y + 2}, kEmblemRadius) < 0) c = c * 0.15;
  return c;
}

// Four-pointed sparkles on the trim, set pixel by pixel over everything: a
// white core, pale arms.
void Glints(std::vector<uint8_t>& picture) {
  const int at[][2] = {{32, 27}, {228, 18}, {151, 8}};
  for (const auto& g : at) {
    auto set = [&](int x, int y, uint8_t v) { picture[y * kWidth + x] = v; };
    set(g[0], g[1], 123);
    for (int k : {-1, 1}) {
      set(g[0] + k, g[1], 1);
      set(g[0], g[1] + k, 1);
      set(g[0] + 2 * k, g[1], 12);
      set(g[0], g[1] + 2 * k, 12);
    }
  }
}

// --- putting it on the palette ------------------------------------------------

double Distance(const std::array<int, 3>& e, Rgb c) {
  double r = e[0] - c.r, g = e[1] - c.g, b = e[2] - c.b;
  return 2 * r * r + 4 * g * g + 3 * b * b;
}

int Nearest(const Palette& pal, Rgb c) {
  int best = kBlack;
  double best_d = Distance(pal[kBlack], c);
  for (int i = 1; i < kColours; ++i) {
    double d = Distance(pal[i], c);
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

std::vector<uint8_t> RenderPicture(const Palette& pal) {
  constexpr int S = 4;
  std::vector<Rgb> colour(kWidth * kHeight);
  std::vector<bool> ground(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      Rgb sum;
      bool all_ground = true;
      for (int sy = 0; sy < S; ++sy)
        for (int sx = 0; sx < S; ++sx) {
          Vec p{x + (sx + 0.5) / S, y + (sy + 0.5) / S};
          bool g;
          Rgb c = Scene(p, g);
          sum = sum + c;
          all_ground = all_ground && g;
        }
      colour[y * kWidth + x] = sum * (1.0 / (S * S));
      ground[y * kWidth + x] = all_ground;
    }
  // Floyd-Steinberg over the ground only; shapes keep their exact colours.
  std::vector<uint8_t> out(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int i = y * kWidth + x;
      Rgb c = colour[i];
      int index = Nearest(pal, c);
      out[i] = static_cast<uint8_t>(index);
      if (!ground[i]) continue;
      Rgb err = c - Rgb{double(pal[index][0]), double(pal[index][1]), double(pal[index][2])};
      auto spread = [&](int dx, int dy, double k) {
        int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= kWidth || ny >= kHeight || !ground[ny * kWidth + nx]) return;
        colour[ny * kWidth + nx] = colour[ny * kWidth + nx] + err * k;
      };
      spread(1, 0, 7 / 16.0);
      spread(-1, 1, 3 / 16.0);
      spread(0, 1, 5 / 16.0);
      spread(1, 1, 1 / 16.0);
    }
  Glints(out);
  return out;
}

// --- the corner logo ----------------------------------------------------------

// "Vorn" in 21 x 6, shaded by hand: digits 0..7 are the logo greys 242..249
// (brightest first), dots the empty pixels. Light falls from the top left.
const char* const kLogo[6] = {
    "0...1................", "1...2................", "2...3..12..1.23.123..",
    ".3.4..2..4.23...2..4.", ".4.5..3..5.4....3..5.", "..7....56..6....4..6.",
};

std::vector<uint8_t> RenderLogo() {
  std::vector<uint8_t> out;
  for (const char* row : kLogo)
    for (int x = 0; x < 21; ++x) out.push_back(row[x] == '.' ? 0 : 242 + (row[x] - '0'));
  return out;
}

// --- output -------------------------------------------------------------------

uint8_t Eight(int six) { return static_cast<uint8_t>((six << 2) | (six >> 4)); }

void WritePng(const std::string& path, int w, int h, const std::vector<uint8_t>& pixels,
              const Palette& pal, int entries) {
  std::vector<PngColour> colours(entries);
  for (int i = 0; i < entries; ++i)
    colours[i] = {Eight(pal[i][0]), Eight(pal[i][1]), Eight(pal[i][2])};
  std::string error = PngWrite(path, {w, h, pixels.data(), colours.data(), entries});
  if (!error.empty()) {
    std::fprintf(stderr, "make_advert_art: %s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_advert_art PICTURE.png LOGO.png\n");
    return 2;
  }
  Palette pal = MakePalette();
  for (int i = 1; i < kColours; ++i)
    for (int c : pal[i])
      if (c > 59) {
        std::fprintf(stderr, "palette entry %d has a component above 59\n", i);
        return 1;
      }
  std::vector<uint8_t> picture = RenderPicture(pal);
  std::array<int, 256> count{};
  for (uint8_t v : picture) ++count[v];
  int most = int(std::max_element(count.begin(), count.end()) - count.begin());
  int runner_up = 0;
  for (int i = 0; i < 256; ++i)
    if (i != most) runner_up = std::max(runner_up, count[i]);
  std::printf("most frequent index %d (%d pixels, the next %d)\n", most, count[most], runner_up);
  if (most != 75) {
    std::fprintf(stderr, "warning: the most frequent index is not 75; the most frequent:\n");
    std::vector<int> order(256);
    for (int i = 0; i < 256; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
    for (int i = 0; i < 12; ++i) std::fprintf(stderr, "  %3d: %d\n", order[i], count[order[i]]);
  }
  WritePng(argv[1], kWidth, kHeight, picture, pal, kPaletteSize);

  // The logo's PNG palette shows its pixels as the program does: 0 black, the
  // logo greys at 242..249.
  Palette logo_pal{};
  for (int i = 0; i < 8; ++i) logo_pal[242 + i] = {45 - 5 * i, 45 - 5 * i, 45 - 5 * i};
  WritePng(argv[2], 21, 6, RenderLogo(), logo_pal, 256);
  return 0;
}
