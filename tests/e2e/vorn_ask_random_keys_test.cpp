// Random key streams into the menu and the interview: the program never
// crashes or hangs, never lets content reach the terminal as a control
// code, and any request file it writes keeps its layout.
#include <gtest/gtest.h>

#include <random>

#include "e2e/vorn_ask_support.h"

namespace {

struct StreamCase {
  unsigned seed;
  bool cp437;
};

// What a user, a confused terminal or line noise might send. Ctrl-C is left
// out: it ends the program by design.
std::string RandomKey(std::mt19937& rng) {
  static const std::vector<std::string> arrows = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D",
                                                  "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD"};
  static const std::vector<std::string> other_keys = {
      "\x1b[H", "\x1b[F", "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
      "\x1bOP", "\x1bOS", "\x1b[15~", "\x1b[24~", "\x1b[[A", "\x1b[K", "\x1b[V", "\x1b[@"};
  static const std::vector<std::string> cut_off = {"\x1b[", "\x1b[1;", "\x1bO", "\x1b[2", "\x1b[[", "\x1b[15"};
  static const std::vector<std::string> broken_utf8 = {"\xC3", "\xFF", "\x80", "\xE2\x96", "\xF0\x9F", "\xC0\xAF"};
  static const std::vector<std::string> glyphs = {"é", "░", "½", "ñ", "€", "☺", "¥", "\xC2\xA0"};
  static const std::string letters = "abcdefghijklmnopqrstuvwxyzHKMPhkmp ABCXYZ0123456789|/\\:!.,-";
  auto pick = [&](const auto& from) { return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)]; };
  int roll = std::uniform_int_distribution<int>(0, 99)(rng);
  if (roll < 20) return pick(arrows);
  if (roll < 50) return std::string(1, pick(letters));
  if (roll < 60) return "\r";
  if (roll < 64) return "\x1b";
  if (roll < 70) return roll % 2 ? "\x7f" : "\x08";
  if (roll < 74) return pick(broken_utf8);
  if (roll < 79) return pick(glyphs);
  if (roll < 83) return std::string(1, static_cast<char>(std::uniform_int_distribution<int>(128, 255)(rng)));
  if (roll < 88) return pick(cut_off);
  if (roll < 93) return pick(other_keys);
  if (roll < 95) return std::string(1, '\0');
  int control = std::uniform_int_distribution<int>(1, 31)(rng);
  return std::string(1, static_cast<char>(control == 3 ? 4 : control));
}

class RandomKeys : public testing::TestWithParam<StreamCase> {};

TEST_P(RandomKeys, NeverCrashHangOrLeakControlCodes) {
  std::mt19937 rng(GetParam().seed);
  TempDir dir;
  PtySession s;
  TerminalSetup setup;
  setup.cp437 = GetParam().cp437;
  ASSERT_TRUE(StartVornAsk(s, dir, setup));
  MenuLayout layout;
  ASSERT_TRUE(WaitForMenu(s, layout)) << PtyScreenText(s);

  std::string sent;
  for (int burst = 0; burst < 120 && !s.exited; ++burst) {
    int keys = std::uniform_int_distribution<int>(1, 5)(rng);
    std::string bytes;
    for (int k = 0; k < keys; ++k) bytes += RandomKey(rng);
    sent += bytes;
    PtySend(s, bytes);
    PtySettle(s, 30, 2000);
  }
  // Enter ends every field, every question and the menu: a program that
  // still listens finishes within a few dozen.
  for (int i = 0; i < 60 && !s.exited; ++i) {
    PtySend(s, kKeyEnter);
    PtySettle(s, 60, 2000);
  }
  ASSERT_TRUE(PtyWaitExit(s)) << "no longer answers its keys\n" << PtyScreenText(s)
                              << "\nsent: " << testing::PrintToString(sent);
  SCOPED_TRACE("sent: " + testing::PrintToString(sent));
  EXPECT_EQ(PtyDescribeEnd(s), "exit 0");
  ExpectTerminalRestored(s);
  EXPECT_EQ(OutputStreamProblem(s.transcript, !GetParam().cp437), "");

  std::vector<std::string> files = dir.Files();
  bool closing = PtyRowText(s, 1).starts_with("O.k.... The painful part");
  ASSERT_EQ(files.size(), closing ? 1u : 0u) << PtyScreenText(s);
  if (!closing) return;
  EXPECT_EQ(RequestNameProblem(files[0]), "");
  EXPECT_EQ(RequestLayoutProblem(dir.Read(files[0])), "");
  // The closing screen names the file that was written (unless its prefix
  // holds a "|", which the writer of that screen reads as a colour code).
  if (files[0].substr(0, 2).find('|') != std::string::npos) return;
  std::string shown = ToCp437(Trimmed(PtyRowText(s, 1)).substr(59));
  EXPECT_EQ(shown, files[0].substr(0, 2) + "-VORN.REQ");
}

INSTANTIATE_TEST_SUITE_P(Streams, RandomKeys,
                         testing::Values(StreamCase{1, false}, StreamCase{2, false}, StreamCase{3, false},
                                         StreamCase{1, true}, StreamCase{2, true}, StreamCase{3, true}),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                           return "Seed" + std::to_string(info.param.seed) + (info.param.cp437 ? "Cp437" : "Utf8");
                         });

}  // namespace
