// The one UTF-8 to CP437 decoder that the terminal, the window and the
// source literals share: what it makes of good text and of every kind of bad.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
  const char* name;
  std::string utf8;
  std::string cp437;
};

TEST(Utf8ToCp437, KeepsWhatCp437ShowsAndDropsTheRest) {
  const DecodeCase cases[] = {
      {"ASCII", "Az 9~", "Az 9~"},
      {"two-byte letters", "ñé", "\xa4\x82"},
      {"three-byte block graphics", "░█", "\xb0\xdb"},
      {"pictures of the control range", "☺♪", "\x01\x0d"},
      {"house", "⌂", "\x7f"},
      {"no-break space", "\u00a0", "\xff"},
      {"glyphs code page 437 lacks", "€x😀y", "xy"},
      {"C1 control", "\xc2\x9bq", "q"},
      {"stray continuations", "\x80\xbfq", "q"},
      {"lead cut by ASCII", "\xc3q", "q"},
      {"three-byte cut after two", "\xe2\x96q", "q"},
      {"lead cut by another character", "\xe2\xc3\xa9", "\x82"},
      {"overlong two-byte", "\xc0\xafq", "q"},
      {"overlong three-byte", "\xe0\x80\xafq", "q"},
      {"overlong four-byte", "\xf0\x80\x80\xafq", "q"},
      {"surrogate", "\xed\xa0\x80q", "q"},
      {"past U+10FFFF", "\xf4\x90\x80\x80q", "q"},
      {"byte UTF-8 never uses", "\xf5\x80\x80\x80\xffq", "q"},
      {"lead at the end", "q\xe2\x96", "q"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.name;
}

TEST(Utf8ToCp437, EveryGlyphComesBackAsItsByte) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(bytes)), bytes);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(std::string(1, '\0'))), " ");  // 0 shows a blank
}

TEST(Utf8ToCp437Step, TellsAnUnfinishedCharacterFromADroppedOne) {
  Utf8Reader r;
  EXPECT_EQ(Utf8ToCp437Step(r, 0xE2), kUtf8More);
  EXPECT_EQ(Utf8ToCp437Step(r, 0x96), kUtf8More);
  EXPECT_EQ(Utf8ToCp437Step(r, 0x91), 0xB0);
  EXPECT_EQ(Utf8ToCp437Step(r, 0xE2), kUtf8More);
  EXPECT_EQ(Utf8ToCp437Step(r, 0x82), kUtf8More);
  EXPECT_EQ(Utf8ToCp437Step(r, 0xAC), kUtf8Dropped);  // the euro sign
  EXPECT_EQ(Utf8ToCp437Step(r, 0x80), kUtf8Dropped);  // a continuation with no lead
}

// The literals decode through the same steps at compile time.
static_assert("░▒▓"_cp437 == "\xb0\xb1\xb2");
static_assert("|15─"_cp437 == "|15\xc4");

}  // namespace
