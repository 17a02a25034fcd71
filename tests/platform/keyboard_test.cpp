/*
 * Pins down how keys pass through the Machine's ring to ReadKey. Keys enter directly by PushKey,
 * PushExtendedKey or PushDosKey, or wait in a host's queue that MoveKeysToRing empties as far as
 * there is room. A full ring loses a key pushed directly, while one in the queue is kept.
 * KeyPressed looks without taking anything out, and a break halts instead of being stored.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "host/headless/headless.h"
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
  // The first 15, 'A' to 'O', are kept and the last five are lost.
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
  // The count covers the ring alone; the host's key isn't fetched until KeyPressed asks.
  EXPECT_EQ(KeysInBuffer(m), 0);
  EXPECT_TRUE(KeyPressed(m));
  EXPECT_EQ(ReadKey(m), 'k');
}

TEST_F(KeyboardTest, BlockingReadWithNothingToComeHaltsWith255) {
  HeadlessHost host;
  HeadlessAttach(m, host);
  // The host has no script, so no key could ever end the wait.
  EXPECT_EQ(HaltCode([&] { ReadKey(m); }), 255);
}

// A host's queue into the ring: keys go in, in order, while it has room;
// the rest wait in the queue, in order, for the program to read some.
TEST_F(KeyboardTest, QueuedKeysFillTheRingAndTheRestWaitInOrder) {
  std::deque<DosKey> queue;
  for (int i = 0; i < 20; ++i) queue.push_back({DosKey::Kind::Char, static_cast<uint8_t>('A' + i)});
  PushKey(m, '#');  // the ring holds one already
  // One of the 15 places holds '#', so 14 keys, 'A' to 'N', go in and six stay, with 'O' in front.
  MoveKeysToRing(m, queue);
  EXPECT_EQ(KeysInBuffer(m), kKeyRingCapacity);
  ASSERT_EQ(queue.size(), 6u);
  EXPECT_EQ(queue.front().code, 'A' + 14);
  EXPECT_EQ(ReadKey(m), '#');
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadKey(m), 'A' + i);
  MoveKeysToRing(m, queue);  // room for five now
  // Five of the six moved in behind the ten still unread.
  ASSERT_EQ(queue.size(), 1u);
  for (int i = 4; i < 19; ++i) EXPECT_EQ(ReadKey(m), 'A' + i);
  MoveKeysToRing(m, queue);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(ReadKey(m), 'A' + 19);
}

struct PushCase {
  const char* name;
  DosKey key;
  std::vector<uint8_t> reads;  // the bytes the program reads from the ring
};

TEST_F(KeyboardTest, EachKindOfKeyReadsAsTheBiosGivesIt) {
  const PushCase cases[] = {
      {"char", {DosKey::Kind::Char, 'x'}, {'x'}},
      {"ctrl_letter", {DosKey::Kind::Char, 1}, {1}},
      {"extended", {DosKey::Kind::Extended, 75}, {0, 75}},
      {"no_key", {DosKey::Kind::NoKey, 'x'}, {}},
      {"break", {DosKey::Kind::Break, 0}, {}},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    MachineReset(m);
    PushDosKey(m, c.key);
    // pending_scan has to be checked as well as the ring: after an extended key's 0 its scan code
    // is still owed, and stopping there would miss the 75.
    std::vector<uint8_t> reads;
    while (m.keyboard.pending_scan >= 0 || KeysInBuffer(m) > 0) reads.push_back(ReadKey(m));
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(QueueKey, BreakHaltsAtOnceWhateverWaitsAndNoKeyIsDropped) {
  std::deque<DosKey> queue;
  QueueKey(queue, {DosKey::Kind::Char, 'a'});
  QueueKey(queue, {DosKey::Kind::NoKey, 0});
  QueueKey(queue, {DosKey::Kind::Extended, 72});
  const std::deque<DosKey> kept = {{DosKey::Kind::Char, 'a'}, {DosKey::Kind::Extended, 72}};
  EXPECT_EQ(queue, kept);
  int code = -1;
  try {
    QueueKey(queue, {DosKey::Kind::Break, 0});
  } catch (const HaltRequest& h) {
    code = h.code;
  }
  EXPECT_EQ(code, 255);
  EXPECT_EQ(queue, kept) << "the break is acted on, never queued";
}

// '`' (0x60) and '{' (0x7B) are the neighbours of 'a' and 'z', so a range one too wide would show.
// The bytes from 0x80 up stay as they are, though 0x84 and 0x81 are letters in code page 437.
TEST(UpCase, OnlyLettersAToZChange) {
  const std::pair<uint8_t, uint8_t> cases[] = {
      {'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {'A', 'A'},   {'Z', 'Z'},   {'`', '`'},   {'{', '{'},
      {'1', '1'}, {' ', ' '}, {0, 0},     {0x84, 0x84}, {0x81, 0x81}, {0xE1, 0xE1}, {0xFF, 0xFF},
  };
  for (auto [in, out] : cases) EXPECT_EQ(UpCase(in), out) << int(in);
}

}  // namespace
