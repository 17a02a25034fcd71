// Whole requests typed as a user would, and what they leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "e2e/vorn_ask_support.h"
#include "support/named_case.h"

namespace {

using named_case::PrintTo;

// `shown_name` is written out by hand rather than taken from ExpectedFileName, so the screen is
// checked against a second source.
struct Request {
  const char* name;
  RequestAnswers answers;
  const char* shown_name;  // as the closing screen writes it
};

// Takes the yes branch for board and group and the no branch for payment; FewAnswers pays instead.
// The ë, Ñ and ½ are two bytes each in UTF-8 and one in CP437, so a file written without
// conversion would differ.
RequestAnswers EverySection() {
  RequestAnswers a;
  a.kind = 2;
  a.alias = "Kira Zoë";
  a.acronym = "KVx";  // the third character names nothing
  a.for_board = true;
  a.board[0] = "Tarnix BBS";
  a.board[1] = "(555)010-2323";
  a.board[2] = "Vorn, Qor";
  a.board[3] = "Mirelun";
  a.board[4] = "Orvik & Sela";
  a.will_pay = false;
  a.for_group = true;
  a.group[0] = "Vorn Art Ñet";
  a.group[1] = "art group";
  a.artist = "Mirelun";
  a.kind_answers[0] = "Y";
  a.kind_answers[1] = "Sela ½";
  a.contact = "(555)010-9999 Tarnix";  // fills the field
  return a;
}

// The acronym has one character, so the second place of the file name is filled with '!', giving
// "a!-Vorn.req".
RequestAnswers FewAnswers() {
  RequestAnswers a;
  a.kind = 2;
  a.acronym = "a";
  a.will_pay = true;
  a.amount = "50 credits ";  // the trailing blank is part of the answer
  return a;
}

class LoaderRequest : public testing::TestWithParam<Request> {};

void CheckClosingScreen(const PtySession& s, std::string_view shown_name) {
  const std::string first = "O.k.... The painful part of the request is over, now send ";
  EXPECT_EQ(Trimmed(PtyRowText(s, 1)), first + std::string(shown_name));
  // The sentence is 58 cells long, so the name of 11 characters takes columns 59 to 69.
  ExpectForeground(s, 1, 1, Cells(first), 2);
  ExpectForeground(s, 1, Cells(first) + 1, Cells(first) + 11, 14);  // the file name in yellow
  EXPECT_EQ(Trimmed(PtyRowText(s, 2)), "to any member of Vorn to get the ball rolling.");
  EXPECT_EQ(Trimmed(PtyRowText(s, 5)),
            "If you are having a hard time reaching a member of Vorn, just Call...");
  // The numbers are checked by their form alone, not digit by digit.
  const std::regex phone(R"(\(\d{3}\)\d{3}-\d{4})");
  std::string board1 = Trimmed(PtyRowText(s, 6)), board2 = Trimmed(PtyRowText(s, 10));
  EXPECT_TRUE(board1.starts_with("Tarnix BBS - Sysop: Mirelun<Vorn> - ")) << board1;
  // The text before the number is 36 characters long, and 42 for the second board. Taking the
  // smaller of that and the row's length keeps substr from throwing on a short row.
  EXPECT_TRUE(std::regex_match(board1.substr(std::min<size_t>(board1.size(), 36)), phone))
      << board1;
  EXPECT_EQ(Trimmed(PtyRowText(s, 8)), "- OR -");
  EXPECT_TRUE(board2.starts_with("Vellisandrovar - Sysop: Orvik<Vorn/Qor> - ")) << board2;
  EXPECT_TRUE(std::regex_match(board2.substr(std::min<size_t>(board2.size(), 42)), phone))
      << board2;
  EXPECT_EQ(Trimmed(PtyRowText(s, 15)), "Ansis by Mirelun - Coded by Kelvorath");
  for (int row : {3, 4, 7, 9, 11, 12, 13, 14})
    EXPECT_EQ(Trimmed(PtyRowText(s, row)), "") << "row " << row;
  EXPECT_EQ(PtyScreenText(s).find("Vorn-Ask v1.0"), std::string::npos) << "credits after a request";
}

TEST_P(LoaderRequest, WritesTheRequestFileByteForByte) {
  const RequestAnswers& a = GetParam().answers;
  TempDir dir;
  PtySession s;
  MenuLayout layout;
  ASSERT_TRUE(StartAtMenu(s, dir, layout)) << Shown(s);
  // Fixed at kind 2, so a request added to the list below must have that kind too.
  ASSERT_TRUE(ChooseKind(s, layout, 2)) << Shown(s);

  // The frame of the interview, and the alias field in its gradient.
  ASSERT_TRUE(PtyWaitForTextAt(s, 12, 1, "Your Alias: ")) << Shown(s);
  for (int row : {10, 14}) {
    std::string line = PtyRowText(s, row);
    EXPECT_TRUE(line.starts_with("────")) << line;
    EXPECT_NE(line.find("·─∙·. ·.∙·─·"), std::string::npos) << line;
  }
  // The prompt takes 12 cells, so the field starts in column 13 and this is its 35th and last
  // cell. Once it is drawn, the colours of the cells before it can be read.
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return PtyCellChar(s, 12, 13 + 34) == U'·'; }));
  // The ten colours repeat along the field: cell 11 has colour 1 again, like cell 1.
  const int gradient[] = {1, 9, 5, 13, 15, 13, 5, 9, 1, 8};
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(PtyForeground(s, 12, 13 + i), gradient[i % 10]) << "alias cell " << i + 1;

  // A failed ASSERT inside a helper returns from that helper alone; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(AnswerInterview(s, a));
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_EQ(PtyDescribeEnd(s), "exit 0");
  CheckClosingScreen(s, GetParam().shown_name);
  ExpectTerminalRestored(s);

  ASSERT_EQ(dir.Files(), std::vector<std::string>{ExpectedFileName(a)});
  std::string file = dir.Read(ExpectedFileName(a));
  EXPECT_EQ(file, ExpectedRequestFile(a));
  // Also holds the layout checker to a file known byte for byte; the random-key test relies on
  // that checker where no exact file is known.
  EXPECT_EQ(RequestLayoutProblem(file), "");
}

INSTANTIATE_TEST_SUITE_P(Answers, LoaderRequest,
                         testing::Values(Request{"EverySection", EverySection(), "KV-Vorn.req"},
                                         Request{"FewAnswers", FewAnswers(), "a!-Vorn.req"}),
                         CaseName{});

TEST(RequestInAReadOnlyDirectory, EndsWithRuntimeError5AndAUsableTerminal) {
  TempDir dir, bin;
  // Read and search permission stay, write permission goes, so the program can start there but
  // cannot create its file.
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
  PtySession s;
  TerminalSetup setup;
  setup.drop_root = true;  // root could write there anyway
  // A copy nobody can reach, wherever the build tree lies.
  setup.binary = bin.path / "vorn-ask";
  std::filesystem::copy_file(VORN_ASK_QUICK_BINARY, setup.binary);
  MenuLayout layout;
  ASSERT_TRUE(StartAtMenu(s, dir, layout, setup)) << Shown(s);
  ASSERT_TRUE(ChooseKind(s, layout, 2)) << Shown(s);
  // The remaining answers keep their defaults. The interview still has to be finished, because the
  // failure is expected when the request is written.
  RequestAnswers nothing;
  nothing.kind = 2;
  ASSERT_NO_FATAL_FAILURE(AnswerInterview(s, nothing));
  ASSERT_TRUE(PtyWaitExit(s)) << Shown(s);
  EXPECT_NE(PtyScreenText(s).find("Runtime error 5 at"), std::string::npos) << Shown(s);
  // The exit code repeats the number of the runtime error shown on the screen.
  EXPECT_EQ(PtyDescribeEnd(s), "exit 5");
  EXPECT_EQ(PtyScreenText(s).find("O.k...."), std::string::npos)
      << "closing screen after a failure";
  ExpectTerminalRestored(s);
  EXPECT_TRUE(dir.Files().empty());
}

}  // namespace
