// A fresh advert on the headless host, in mode 13h, on a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "advert/advert.h"
#include "host/headless/headless.h"
#include "platform/machine.h"
#include "platform/vga.h"

class AdvertTest : public ::testing::Test {
 protected:
  // The host is attached before the reset, so the switch to mode 13h already runs on it.
  explicit AdvertTest(uint64_t time_of_day_ns = 0) {
    HeadlessAttach(m, host, time_of_day_ns);
    MachineReset(m, 0x13);
  }

  uint8_t* Screen() { return FrameBuffer(m); }
  uint8_t& Pixel(int column, int row) { return Screen()[row * kScreenWidth + column]; }
  // Both ends are included: rows 50 to 150 are 101 rows.
  void FillRows(int first, int last, uint8_t colour) {
    for (int row = first; row <= last; ++row)
      for (int column = 0; column < kScreenWidth; ++column) Pixel(column, row) = colour;
  }

  Machine m;
  HeadlessHost host;
  // Built from `m`, so it must stay declared after it; members are constructed in declaration
  // order.
  Advert a{m};
};
