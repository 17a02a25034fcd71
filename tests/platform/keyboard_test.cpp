#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "host/headless.h"
#include "platform/machine.h"
#include "support/halt_code.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  Machine m;
  void SetUp() override { MachineReset(m); }
};

TEST_F(KeyboardTest, RingHandsKeysOutInOrderAcrossItsWrap) {
  uint8_t next_in = 0, next_out = 0;
  // Many rounds of five in, five out walk the head and tail round the ring.
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 5; ++i) PushKey(m, 'a' + next_in++ % 26);
    EXPECT_EQ(KeysInBuffer(m), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadKey(m), 'a' + next_out++ % 26);
    EXPECT_EQ(KeysInBuffer(m), 0);
  }
}

TEST_F(KeyboardTest, FullRingDropsFurtherKeys) {
  for (int i = 0; i < 20; ++i) PushKey(m, 'A' + i);
  EXPECT_EQ(KeysInBuffer(m), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ReadKey(m), 'A' + i);
  EXPECT_FALSE(KeyPressed(m));
}

TEST_F(KeyboardTest, ExtendedKeyReadsAsZeroThenItsScanCode) {
  PushExtendedKey(m, 75);
  PushKey(m, 'x', 0x2D);
  EXPECT_TRUE(KeyPressed(m));
  EXPECT_EQ(ReadKey(m), 0);
  EXPECT_TRUE(KeyPressed(m));  // the scan code is still owed
  EXPECT_EQ(ReadKey(m), 75);
  EXPECT_EQ(ReadKey(m), 'x');  // an ordinary key gives only its character
  EXPECT_FALSE(KeyPressed(m));
}

TEST_F(KeyboardTest, KeyPressedDoesNotConsume) {
  PushKey(m, 'q');
  EXPECT_TRUE(KeyPressed(m));
  EXPECT_TRUE(KeyPressed(m));
  EXPECT_EQ(ReadKey(m), 'q');
}

TEST_F(KeyboardTest, KeyPressedCollectsKeysTheHostHas) {
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeys(host, "k");
  EXPECT_EQ(KeysInBuffer(m), 0);
  EXPECT_TRUE(KeyPressed(m));
  EXPECT_EQ(ReadKey(m), 'k');
}

TEST_F(KeyboardTest, BlockingReadWithNothingToComeHaltsWith255) {
  HeadlessHost host;
  HeadlessAttach(m, host);
  EXPECT_EQ(HaltCode([&] { ReadKey(m); }), 255);
}

TEST(UpCase, OnlyLettersAToZChange) {
  const std::pair<uint8_t, uint8_t> cases[] = {
      {'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {'A', 'A'}, {'Z', 'Z'}, {'`', '`'}, {'{', '{'},
      {'1', '1'}, {' ', ' '}, {0, 0},     {0x84, 0x84}, {0x81, 0x81}, {0xE1, 0xE1}, {0xFF, 0xFF},
  };
  for (auto [in, out] : cases) EXPECT_EQ(UpCase(in), out) << int(in);
}

}  // namespace
