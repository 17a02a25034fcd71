// Random key streams into the menu and the interview: the program never
// crashes or hangs, never lets content reach the terminal as a control
// code, and any request file it writes keeps its layout.
#include <gtest/gtest.h>

#include <random>

#include "e2e/vorn_ask_support.h"

namespace {

// The raw CP437 output is asked for by option, or by a locale that is not UTF-8.
enum class Charset { Utf8, Cp437Option, Cp437Locale };

struct StreamCase {
  unsigned seed;
  Charset charset;
};

const char* Name(Charset c) {
  return c == Charset::Utf8 ? "Utf8" : c == Charset::Cp437Option ? "Cp437Option" : "Cp437Locale";
}

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << "seed " << c.seed << " " << Name(c.charset);
}

// What a user, a confused terminal or line noise might send. Ctrl-C is left
// out: it ends the program by design; so is Enter when `enter` is false.
std::string RandomKey(std::mt19937& rng, bool enter) {
  static const std::vector<std::string> arrows = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D",
                                                  "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD"};
  static const std::vector<std::string> other_keys = {
      "\x1b[H", "\x1b[F", "\x1b[1~",  "\x1b[4~",  "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
      "\x1bOP", "\x1bOS", "\x1b[15~", "\x1b[24~", "\x1b[[A", "\x1b[K",  "\x1b[V",  "\x1b[@"};
  static const std::vector<std::string> cut_off = {"\x1b[",  "\x1b[1;", "\x1bO",
                                                   "\x1b[2", "\x1b[[",  "\x1b[15"};
  static const std::vector<std::string> broken_utf8 = {"\xC3",     "\xFF",     "\x80",
                                                       "\xE2\x96", "\xF0\x9F", "\xC0\xAF"};
  // ⌂ is byte 127 and ☺ byte 1: content that must not reach the terminal as DEL or SOH.
  static const std::vector<std::string> glyphs = {"é", "░", "½", "ñ",       "€",
                                                  "☺", "⌂", "¥", "\xC2\xA0"};
  static const std::string letters = "abcdefghijklmnopqrstuvwxyzHKMPhkmp ABCXYZ0123456789|/\\:!.,-";
  auto pick = [&](const auto& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  for (;;) {
    int roll = std::uniform_int_distribution<int>(0, 99)(rng);
    if (roll < 20) return pick(arrows);
    if (roll < 50) return std::string(1, pick(letters));
    if (roll < 60) {
      if (enter) return "\r";
      continue;
    }
    if (roll < 64) return "\x1b";
    if (roll < 70) return roll % 2 ? "\x7f" : "\x08";
    if (roll < 74) return pick(broken_utf8);
    if (roll < 79) return pick(glyphs);
    if (roll < 83)
      return std::string(1, static_cast<char>(std::uniform_int_distribution<int>(128, 255)(rng)));
    if (roll < 88) return pick(cut_off);
    if (roll < 93) return pick(other_keys);
    if (roll < 95) return std::string(1, '\0');
    int control = std::uniform_int_distribution<int>(1, 31)(rng);
    if (control == 3 || (control == 13 && !enter)) continue;
    return std::string(1, static_cast<char>(control));
  }
}

// Sends `bursts` bursts of one to five random keys, letting the program
// catch up after each.
void SendRandomKeys(PtySession& s, std::mt19937& rng, int bursts, bool enter, std::string& sent) {
  for (int burst = 0; burst < bursts && !s.exited; ++burst) {
    int keys = std::uniform_int_distribution<int>(1, 5)(rng);
    std::string bytes;
    for (int k = 0; k < keys; ++k) bytes += RandomKey(rng, enter);
    sent += bytes;
    PtySend(s, bytes);
    PtySettle(s, 30, 2000);
  }
}

class RandomKeys : public testing::TestWithParam<StreamCase> {};

TEST_P(RandomKeys, NeverCrashHangOrLeakControlCodes) {
  std::mt19937 rng(GetParam().seed);
  TempDir dir;
  PtySession s;
  TerminalSetup setup;
  const bool utf8 = GetParam().charset == Charset::Utf8;
  setup.cp437 = !utf8;
  if (GetParam().charset == Charset::Cp437Option) setup.args = {"--cp437"};
  if (GetParam().charset == Charset::Cp437Locale) setup.env = {"LANG=C"};
  MenuLayout layout;
  ASSERT_TRUE(StartAtMenu(s, dir, layout, setup)) << Shown(s);

  // The menu first, without Enter; then a kind chosen on purpose, so that
  // every stream also reaches the interview.
  std::string sent;
  SendRandomKeys(s, rng, 30, false, sent);
  int item = 0;
  ASSERT_TRUE(PtyWaitUntil(s,
                           [&] {
                             for (item = 1; item <= 4; ++item)
                               if (ItemHighlighted(s, layout, item)) return true;
                             return false;
                           }))
      << "no item highlighted\n"
      << Shown(s) << "\nsent: " << testing::PrintToString(sent);
  int kind = 1 + static_cast<int>(GetParam().seed % 3);
  for (; item != kind; item = item % 4 + 1) PtySend(s, kKeyRight);
  PtySend(s, kKeyEnter);
  ASSERT_TRUE(PtyWaitForText(s, kKindMessages[kind - 1])) << Shown(s);
  SendRandomKeys(s, rng, 120, true, sent);

  // Enter ends every field, every question and the menu: a program that
  // still listens finishes within a few dozen.
  for (int i = 0; i < 60 && !s.exited; ++i) {
    PtySend(s, kKeyEnter);
    PtySettle(s, 60, 2000);
  }
  ASSERT_TRUE(PtyWaitExit(s)) << "no longer answers its keys\n"
                              << Shown(s) << "\nsent: " << testing::PrintToString(sent);
  SCOPED_TRACE("sent: " + testing::PrintToString(sent));
  EXPECT_EQ(PtyDescribeEnd(s), "exit 0");
  ExpectTerminalRestored(s);
  EXPECT_EQ(OutputStreamProblem(s.transcript, utf8), "");

  std::vector<std::string> files = dir.Files();
  bool closing = PtyRowText(s, 1).starts_with("O.k.... The painful part of the request");
  ASSERT_EQ(files.size(), closing ? 1u : 0u) << Shown(s);
  RecordProperty("request_file", closing ? testing::PrintToString(files[0]) : "none");
  if (!closing) return;
  const std::string name = ToCp437(files[0]);
  EXPECT_EQ(RequestNameProblem(name), "");
  EXPECT_EQ(RequestLayoutProblem(dir.Read(files[0])), "");
  // The closing screen names the file that was written, as it is spelt.
  const std::string_view before = "O.k.... The painful part of the request is over, now send ";
  std::string shown = ToCp437(Trimmed(PtyRowText(s, 1)).substr(before.size()));
  EXPECT_EQ(shown, name);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RandomKeys,
    testing::Values(StreamCase{1, Charset::Utf8}, StreamCase{2, Charset::Utf8},
                    StreamCase{3, Charset::Utf8}, StreamCase{4, Charset::Cp437Option},
                    StreamCase{5, Charset::Cp437Option}, StreamCase{6, Charset::Cp437Locale}),
    [](const testing::TestParamInfo<StreamCase>& info) {
      return "Seed" + std::to_string(info.param.seed) + Name(info.param.charset);
    });

}  // namespace
