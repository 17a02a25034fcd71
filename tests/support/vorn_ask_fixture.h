// A fresh machine on the headless host with a vorn-ask state over it, and a
// host that keeps a picture of the screen at every flush (every pause and
// every key wait), so a test can see each step of an animation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "request/vorn_ask.h"
#include "support/halt_code.h"

struct ScreenPicture {
  uint64_t at_ns = 0;
  std::vector<uint8_t> cells;  // character, attribute; 80 x 25
  int cursor_x = 0, cursor_y = 0;
  bool cursor_visible = false;

  uint8_t Char(int column, int row) const { return cells[2 * ((row - 1) * 80 + column - 1)]; }
  uint8_t Attr(int column, int row) const { return cells[2 * ((row - 1) * 80 + column - 1) + 1]; }
  // `length` characters of a row from `column` on.
  std::string Text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length; ++c) out += static_cast<char>(Char(c, row));
    return out;
  }
};

struct RecordingHost : HeadlessHost {
  std::vector<ScreenPicture> pictures;

  void Flush(Machine& m) override {
    HeadlessHost::Flush(m);
    ScreenPicture p;
    p.at_ns = ClockNow(m);
    const uint8_t* text = MemoryAt(m, TextMemory(m));
    p.cells.assign(text, text + 2 * kTextColumns * kTextRows);
    p.cursor_x = WhereX(m);
    p.cursor_y = WhereY(m);
    p.cursor_visible = CursorVisible(m);
    pictures.push_back(std::move(p));
  }
};

inline constexpr uint64_t kMs = 1000000;

class VornAskTest : public ::testing::Test {
 protected:
  Machine m;
  RecordingHost host;
  VornAsk s{m};

  void SetUp() override { Reset(0x03); }

  void Reset(uint8_t mode) {
    MachineReset(m, mode);
    HeadlessAttach(m, host);
  }

  void Keys(std::string_view bytes, uint64_t at_ms = 0) { ScriptKeys(host, bytes, at_ms * kMs); }

  // `length` characters of a row from `column` on.
  std::string Text(int row, int column = 1, int length = 80) const {
    std::string out;
    for (int c = column; c < column + length; ++c) out += static_cast<char>(CellChar(m, c, row));
    return out;
  }

  // A whole row without its trailing blanks.
  std::string Trimmed(int row) const {
    std::string t = Text(row);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }

  // The last picture the host took before machine time `at_ns`.
  const ScreenPicture& PictureBefore(uint64_t at_ns) const {
    const ScreenPicture* found = nullptr;
    for (const ScreenPicture& p : host.pictures)
      if (p.at_ns < at_ns) found = &p;
    if (found) return *found;
    ADD_FAILURE() << "no picture before " << at_ns << " ns";
    static const ScreenPicture blank{0, std::vector<uint8_t>(2 * 80 * 25, ' ')};
    return blank;
  }

  uint64_t NowMs() { return ClockNow(m) / kMs; }
};
