#include "host/window/window_fills.h"

#include "platform/machine.h"

void ClearFills(ColourFills& fills) {
  for (uint8_t c : fills.used) fills.by_colour[c].clear();
  fills.used.clear();
  fills.count = 0;
}

namespace {

// A run found in the row above, still open to be joined downward.
struct Open {
  int x0, x1;
  uint8_t colour;
  size_t at;  // its rectangle in by_colour[colour]
};

}  // namespace

void FindFills(const uint8_t* frame, uint8_t* shown, const std::vector<WindowRect>& changed,
               const WindowRect& box, ColourFills& fills) {
  std::vector<Open> above, here;
  for (const WindowRect& r : changed) {
    above.clear();
    for (int y = r.y; y < r.y + r.h; ++y) {
      WindowRect rows = ScaledRect({r.x, y, 0, 1}, box);  // the window rows of frame row y
      here.clear();
      size_t a = 0;
      size_t at = size_t(y) * kScreenWidth;
      for (int x = r.x; x < r.x + r.w;) {
        if (shown && frame[at + x] == shown[at + x]) {
          ++x;
          continue;
        }
        // Through pixels of the colour that did not change, to the last
        // that did: fewer, longer runs.
        uint8_t c = frame[at + x];
        int end = x;
        for (int i = x; i < r.x + r.w && frame[at + i] == c; ++i) {
          if (shown && shown[at + i] == c) continue;
          if (shown) shown[at + i] = c;
          end = i + 1;
        }
        WindowRect s = ScaledRect({x, y, end - x, 1}, box);
        if (s.w == 0 || s.h == 0) {  // shown in no window pixel
          x = end;
          continue;
        }
        while (a < above.size() && above[a].x0 < x) ++a;
        std::vector<WindowRect>& list = fills.by_colour[c];
        if (a < above.size() && above[a].x0 == x && above[a].x1 == end && above[a].colour == c &&
            list[above[a].at].y + list[above[a].at].h == rows.y) {
          list[above[a].at].h += rows.h;
          here.push_back(above[a]);
        } else {
          if (list.empty()) fills.used.push_back(c);
          list.push_back(s);
          ++fills.count;
          here.push_back({x, end, c, list.size() - 1});
        }
        x = end;
      }
      if (rows.h > 0) above.swap(here);
    }
  }
}
