// The telnet reader, writer and answers, as tables of bytes in and out.
#include "host/door/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/named_case.h"

namespace {

using named_case::PrintTo;

using namespace std::string_literals;
using Kind = TelnetEvent::Kind;

// Data and events are gathered in two separate lists, so a test compares the order within each but
// not where an event fell among the data bytes.
struct Read {
  std::string data;
  std::vector<TelnetEvent> events;
};

// Feeds `bytes` cut into reads at `cuts` (offsets, ascending).
Read Feed(const std::string& bytes, const std::vector<size_t>& cuts = {}) {
  // One reader serves all the pieces: a command or a CR LF cut in two can only be recognised if
  // its state lasts from one read to the next.
  TelnetReader r;
  Read out;
  size_t from = 0;
  for (size_t cut : cuts) {
    // Cuts are offsets into the whole input while substr wants a length: cuts 2 and 5 of 7 bytes
    // give bytes 0-1, 2-4 and, after the loop, 5-6. A descending cut would make the unsigned
    // difference wrap.
    TelnetRead(r, std::string_view(bytes).substr(from, cut - from), out.data, out.events);
    from = cut;
  }
  TelnetRead(r, std::string_view(bytes).substr(from), out.data, out.events);
  return out;
}

std::string Hex(const std::string& s) {
  std::string out;
  char b[4];
  // Unsigned, or a 255 in a signed char would widen to FFFFFFFF and no longer fit the buffer.
  for (unsigned char c : s) {
    snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}

struct Case {
  const char* name;
  std::string in;
  std::string data;
  std::vector<TelnetEvent> events;
};

TelnetEvent Opt(Kind k, uint8_t option) { return {k, option, 0, 0}; }
TelnetEvent Size(uint16_t columns, uint16_t rows) {
  return {Kind::WindowSize, kTelnetNaws, columns, rows};
}
TelnetEvent Break() { return {Kind::Break, 0, 0, 0}; }
std::string Repeat(const std::string& s, size_t times) {
  std::string out;
  while (times-- > 0) out += s;
  return out;
}

// Literals are split after a hex escape because it would take a following b or c as another digit,
// and carry the s suffix where a zero byte would otherwise end the string. A window size is two
// numbers, high byte first: 00 50 00 19 is 80 by 25, and in 00 FF FF 01 00 the doubled 255 counts
// once, giving 255 by 256. In the limit cases, kTelnetSbLimit bytes after the option end the block
// without a close, so the k behind them is data.
const std::vector<Case> kCases = {
    {"PlainBytes", "ab P", "ab P", {}},
    {"IacIacIsByte255",
     "a\xff\xff"
     "b",
     "a\xff"
     "b",
     {}},
    {"CrNulIsCr", "a\r\0b"s, "a\rb", {}},
    {"CrLfIsCr", "a\r\nb", "a\rb", {}},
    {"CrCrLfIsTwoCr", "\r\r\n", "\r\r", {}},
    {"LoneCrStays", "\rb", "\rb", {}},
    {"LoneLfAndNulPass", "\n\0"s, "\n\0"s, {}},
    {"CtrlCAsOptionIsNoByte", "\xff\xfd\x03", "", {Opt(Kind::Do, 3)}},
    {"CtrlCAsDataIsKept", "\x03", "\x03", {}},
    {"OptionByteIsNoKey",
     "\xff\xfb\x50\xff\xfc\x50\xff\xfe\x50",
     "",
     {Opt(Kind::Will, 0x50), Opt(Kind::Wont, 0x50), Opt(Kind::Dont, 0x50)}},
    {"TwoByteCommandsDropped",
     "a\xff\xf1"
     "b\xff\xf6\xff\xf9\xff\xf0"
     "c",
     "abc",
     {}},
    {"InterruptAndBreakAreBreaks",
     "a\xff\xf4"
     "b\xff\xf3"
     "c",
     "abc",
     {Break(), Break()}},
    {"BreakInsideASubnegotiationEndsIt",
     "\xff\xfa\x18"
     "ab\xff\xf4"
     "c",
     "c",
     {Break()}},
    {"UnknownCommandDropped",
     "\xff\x41"
     "b",
     "b",
     {}},
    {"WindowSize", "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s, "", {Size(80, 25)}},
    {"WindowSizeWith255Doubled", "\xff\xfa\x1f\x00\xff\xff\x01\x00\xff\xf0"s, "", {Size(255, 256)}},
    {"OtherSubnegotiationWith255Dropped",
     "x\xff\xfa\x18\x00"
     "ab\xff\xff"
     "cd\xff\xf0y"s,
     "xy",
     {}},
    {"ShortWindowSizeIgnored", "\xff\xfa\x1f\x00\x50\x00\xff\xf0"s, "", {}},
    {"LongSubnegotiationCut",
     "\xff\xfa\x1f"s + std::string(40, 'z') +
         "\xff\xf0"
         "k",
     "k",
     {}},
    {"UnclosedSubnegotiationGivenUpAtItsLimit",
     "\xff\xfa\x18"s + std::string(kTelnetSbLimit, 'z') + "k",
     "k",
     {}},
    {"Doubled255CountOnceTowardTheLimit",
     "\xff\xfa\x18"s + Repeat("\xff\xff", kTelnetSbLimit) + "k",
     "k",
     {}},
    {"SubnegotiationJustUnderTheLimitCloses",
     "\xff\xfa\x1f"s + std::string(kTelnetSbLimit - 1, 'z') +
         "\xff\xf0"
         "k",
     "k",
     {}},
    {"WindowSizeAfterAGivenUpBlock",
     "\xff\xfa\x18"s + std::string(kTelnetSbLimit, 'z') + "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s,
     "",
     {Size(80, 25)}},
    {"SubnegotiationCutShortByACommand",
     "\xff\xfa\x18"
     "ab\xff\xfb\x01"
     "c",
     "c",
     {Opt(Kind::Will, 1)}},
    {"CrLfWithNegotiationBetween", "\r\xff\xfd\x01\n", "\r", {Opt(Kind::Do, 1)}},
};

class TelnetReadCase : public testing::TestWithParam<Case> {};

TEST_P(TelnetReadCase, WholeAndCutAtEveryByte) {
  const Case& c = GetParam();
  Read whole = Feed(c.in);
  EXPECT_EQ(Hex(whole.data), Hex(c.data));
  EXPECT_EQ(whole.events, c.events);
  for (size_t cut = 1; cut < c.in.size(); ++cut) {
    Read split = Feed(c.in, {cut});
    EXPECT_EQ(Hex(split.data), Hex(c.data)) << "cut at " << cut;
    EXPECT_EQ(split.events, c.events) << "cut at " << cut;
  }
  // A single cut tests one carry-over; one byte per read makes the reader keep its place through a
  // whole command, such as the nine bytes of a window size.
  std::vector<size_t> every;
  for (size_t i = 1; i < c.in.size(); ++i) every.push_back(i);
  Read bytewise = Feed(c.in, every);
  EXPECT_EQ(Hex(bytewise.data), Hex(c.data));
  EXPECT_EQ(bytewise.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(Cases, TelnetReadCase, testing::ValuesIn(kCases), CaseName{});

// A typed stream whose units (keys, Enters, IAC IAC) each stay whole, and
// every kind of negotiation put between any two of them, or cut anywhere.
TEST(TelnetRead, NegotiationAtEveryPositionOfAStream) {
  // The lone CR is followed by c, so it stays a plain CR. Pieces go between units only: a
  // negotiation between a CR and its LF is a case of its own in kCases.
  const std::vector<std::string> units = {"a", "\xff\xff", "\r\0"s, "P", "\r\n", "\x03", "\r", "c"};
  const std::string data = "a\xff\rP\r\x03\rc";
  struct Piece {
    std::string bytes;
    std::vector<TelnetEvent> events;
  };
  // None of these may add or remove a data byte; the last two yield no event either.
  const std::vector<Piece> pieces = {
      {"\xff\xfd\x03", {Opt(Kind::Do, 3)}},
      {"\xff\xfb\x1f", {Opt(Kind::Will, kTelnetNaws)}},
      {"\xff\xfa\x1f\x00\x84\x00\x2b\xff\xf0"s, {Size(132, 43)}},
      {"\xff\xfa\x18\x00\xff\xff"
       "x\xff\xf0"s,
       {}},
      {"\xff\xf1", {}},
  };
  for (const Piece& piece : pieces) {
    // Goes one past the last index, so 8 units give 9 places, the last of them behind the whole
    // stream.
    for (size_t at = 0; at <= units.size(); ++at) {
      std::string in;
      for (size_t i = 0; i < units.size(); ++i) {
        if (i == at) in += piece.bytes;
        in += units[i];
      }
      if (at == units.size()) in += piece.bytes;
      // Cut 0 stands for the stream fed whole.
      for (size_t cut = 0; cut < in.size(); ++cut) {
        Read r = Feed(in, cut == 0 ? std::vector<size_t>{} : std::vector<size_t>{cut});
        ASSERT_EQ(Hex(r.data), Hex(data))
            << Hex(piece.bytes) << "before unit " << at << ", cut " << cut;
        ASSERT_EQ(r.events, piece.events) << Hex(piece.bytes) << "before unit " << at;
      }
    }
  }
}

TEST(TelnetEscape, Doubles255Only) {
  std::string out = "x";
  // The x already in out must survive, as the escaped bytes are appended. Three bytes of 255
  // become six; the 00 and FE beside them pass unchanged.
  TelnetEscape("a\xff\x00\xfe\xff\xff"s, out);
  EXPECT_EQ(Hex(out), Hex("xa\xff\xff\x00\xfe\xff\xff\xff\xff"s));
}

TEST(TelnetOpen, OffersEchoAndGoAheadSuppressionAndAsksForTheSize) {
  TelnetOptions o;
  std::string out;
  TelnetOpen(o, out);
  // Three commands of three bytes: WILL 1 (echo), WILL 3 (suppress go-ahead) and DO 31 (window
  // size).
  EXPECT_EQ(Hex(out), Hex("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f"));
}

// What we answer, after our opening or without one, one request after another.
TEST(TelnetAnswer, RefusesWhatWeDoNotDoAndNeverRepeatsAState) {
  // An empty answer means the event must be met with silence.
  struct Step {
    TelnetEvent said;
    std::string answer;
  };
  struct Script {
    const char* name;
    bool opened;
    std::vector<Step> steps;
    bool size_answered;
  };
  // DO 1 gets silence after our opening, where it accepts our offer, but WILL 1 when the client
  // asks first; its repeat then gets nothing. Two sides that acknowledged each acknowledgement
  // would never stop. size_answered turns true on a size or a refusal of it, not on WILL 31 alone,
  // as the last script shows.
  const std::vector<Script> scripts = {
      {"ClientAgreesToOurOpening",
       true,
       {{Opt(Kind::Do, 1), ""},
        {Opt(Kind::Do, 3), ""},
        {Opt(Kind::Will, 31), ""},
        {Size(80, 25), ""}},
       true},
      {"ClientOffersWhatWeDoNotWant",
       true,
       {{Opt(Kind::Will, 24), "\xff\xfe\x18"},
        {Opt(Kind::Do, 24), "\xff\xfc\x18"},
        {Opt(Kind::Wont, 24), ""},
        {Opt(Kind::Dont, 24), ""}},
       false},
      {"ClientRefusesTheSize",
       true,
       {{Opt(Kind::Wont, 31), "\xff\xfe\x1f"}, {Opt(Kind::Wont, 31), ""}},
       true},
      {"ClientTurnsEchoOff",
       true,
       {{Opt(Kind::Dont, 1), "\xff\xfc\x01"}, {Opt(Kind::Dont, 1), ""}},
       false},
      {"ClientAsksFirst",
       false,
       {{Opt(Kind::Do, 1), "\xff\xfb\x01"},
        {Opt(Kind::Do, 1), ""},
        {Opt(Kind::Will, 31), "\xff\xfd\x1f"},
        {Opt(Kind::Will, 31), ""},
        {Opt(Kind::Dont, 3), ""}},
       false},
  };
  for (const Script& script : scripts) {
    TelnetOptions o;
    std::string opening;
    if (script.opened) TelnetOpen(o, opening);
    for (size_t i = 0; i < script.steps.size(); ++i) {
      // Fresh for each step, so it holds that step's answer alone, while the options carry their
      // state from step to step.
      std::string out;
      TelnetAnswer(o, script.steps[i].said, out);
      EXPECT_EQ(Hex(out), Hex(script.steps[i].answer)) << script.name << " step " << i;
    }
    EXPECT_EQ(o.size_answered, script.size_answered) << script.name;
  }
}

}  // namespace
