/*
 * Feeds a terminal's cursor report, ESC [ row ; column R, mixed with keystrokes, to the probe
 * reader and checks which column it finds and which bytes it passes on. ReadInSteps cuts the input
 * into reads of a fixed size, keeping one reader and one key string across them. ProbeEnd comes
 * last, because a sequence cut off by the end of input must still reach the keys. The column found
 * is what ProbeCharset turns into a character set, which is tested on its own with plain numbers.
 */
#include "host/terminal/terminal_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/named_case.h"

namespace {

struct ReadCase {
  const char* name;
  std::string bytes;
  bool answered;
  // Compared only when answered is true; the 0 in the other rows is a filler.
  int column;
  std::string keys;  // what goes on to the key decoder
};

// Feeds `bytes` in reads of `step` bytes, then ends the input.
ProbeReader ReadInSteps(const std::string& bytes, size_t step, std::string& keys) {
  ProbeReader r;
  // The last read may be shorter than step, as substr stops at the end of the string.
  for (size_t at = 0; at < bytes.size(); at += step)
    ProbeRead(r, std::string_view(bytes).substr(at, step), keys);
  ProbeEnd(r, keys);
  return r;
}

class ProbeAnswer : public testing::TestWithParam<ReadCase> {};

TEST_P(ProbeAnswer, IsTakenOutAndEveryOtherByteKeptInOrder) {
  const ReadCase& c = GetParam();
  // Steps of 1 split a sequence at each byte, so state must survive between reads; size + 1 hands
  // over the whole input in one read.
  for (size_t step : {size_t{1}, size_t{2}, size_t{5}, c.bytes.size() + 1}) {
    std::string keys;
    ProbeReader r = ReadInSteps(c.bytes, step, keys);
    EXPECT_EQ(r.answered, c.answered) << "reads of " << step;
    if (c.answered) {
      EXPECT_EQ(r.column, c.column) << "reads of " << step;
    }
    EXPECT_EQ(keys, c.keys) << "reads of " << step;
  }
}

// The limits show in pairs: five digits per number are accepted, six turn the whole sequence into
// keys. In CutOffAtTheEnd the bytes after x could still become an answer until the input ends.
INSTANTIATE_TEST_SUITE_P(
    Reads, ProbeAnswer,
    testing::Values(ReadCase{"Utf8Answer", "\x1b[12;2R", true, 2, ""},
                    ReadCase{"SingleByteAnswer", "\x1b[1;3R", true, 3, ""},
                    ReadCase{"KeysAroundIt", "ab\x1b[5;2Rcd", true, 2, "abcd"},
                    // A key sequence that starts like the answer and is not one.
                    ReadCase{"ArrowBefore", "\x1b[A\x1b[3;3R", true, 3, "\x1b[A"},
                    ReadCase{"DeleteBefore", "\x1b[3~\x1b[3;2R", true, 2, "\x1b[3~"},
                    ReadCase{"CtrlArrowBefore", "\x1b[1;5C\x1b[9;2R", true, 2, "\x1b[1;5C"},
                    ReadCase{"LoneEscBefore", "\x1b\x1b[7;2R", true, 2, "\x1b"},
                    // Only the first answer is the answer; a second one is keys (Shift-F3
                    // on some terminals).
                    ReadCase{"SecondAnswerIsKeys", "\x1b[2;2R\x1b[1;2R", true, 2, "\x1b[1;2R"},
                    ReadCase{"NoAnswer", "hello\x1b[B\r", false, 0, "hello\x1b[B\r"},
                    ReadCase{"CutOffAtTheEnd", "x\x1b[12;", false, 0, "x\x1b[12;"},
                    ReadCase{"TooManyDigits", "\x1b[123456;2R", false, 0, "\x1b[123456;2R"},
                    ReadCase{"MostDigits", "\x1b[99999;99999R", true, 99999, ""},
                    ReadCase{"NoRow", "\x1b[;2R", false, 0, "\x1b[;2R"},
                    ReadCase{"NoColumn", "\x1b[2;R", false, 0, "\x1b[2;R"},
                    ReadCase{"ThreeNumbers", "\x1b[1;2;3R\x1b[4;2R", true, 2, "\x1b[1;2;3R"},
                    ReadCase{"PrivateMarker", "\x1b[?1;2R", false, 0, "\x1b[?1;2R"},
                    // An answer starting inside something that was not one.
                    ReadCase{"AnswerInsideABrokenOne", "\x1b[12\x1b[4;3R", true, 3, "\x1b[12"},
                    ReadCase{"CtrlCKept", "\x03\x1b[1;2R", true, 2, "\x03"},
                    ReadCase{"HighBytesKept", "\xc3\xa9\x1b[1;2R\xff", true, 2, "\xc3\xa9\xff"}),
    CaseName{});

// Whatever comes, the reader holds less than one answer.
TEST(ProbeReader, HoldsNoMoreThanAnAnswerWhateverComes) {
  for (std::string flood :
       {std::string(1000, '1'), std::string(1000, ';'), std::string(1000, '\x1b')}) {
    ProbeReader r;
    std::string keys;
    ProbeRead(r, "\x1b[" + flood, keys);
    // Must be checked before ProbeEnd, which hands the held bytes on to keys.
    EXPECT_LT(r.held.size(), kProbeAnswerMax);
    ProbeEnd(r, keys);
    EXPECT_EQ(keys, "\x1b[" + flood);
  }
}

struct ColumnCase {
  int column;
  bool tells;
  TermCharset charset;
};

TEST(ProbeCharset, OneColumnIsUtf8MoreIsSingleByteNoneTellsNothing) {
  // Columns count from 1, so 2 means the cursor advanced by one and 3 by two. Where tells is false
  // the charset is not compared.
  const ColumnCase cases[] = {{2, true, TermCharset::Utf8},
                              {3, true, TermCharset::Cp437},
                              {9, true, TermCharset::Cp437},
                              {1, false, TermCharset::Utf8},
                              {0, false, TermCharset::Utf8}};
  for (const ColumnCase& c : cases) {
    TermCharset charset = TermCharset::Utf8;
    EXPECT_EQ(ProbeCharset(c.column, charset), c.tells) << "column " << c.column;
    if (c.tells) {
      EXPECT_EQ(charset, c.charset) << "column " << c.column;
    }
  }
}

}  // namespace
