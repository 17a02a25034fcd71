/*
 * Checks the request letter that WriteRequestFile makes from the interview's answers: its bytes,
 * its file name and what happens when it cannot be written. Answers fills the state in place of
 * the interview, the write goes to a temporary working directory, and the test then compares the
 * files there with the expected text. The name starts with two characters taken from the acronym,
 * and a taken name leads to the next of a numbered series, so files left by an earlier write in
 * the same test change the next name.
 */
#include "request/request_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "support/named_case.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"
#include "support/vorn_ask_fixture.h"

namespace fs = std::filesystem;

namespace {

using named_case::PrintTo;

class RequestFileTest : public VornAskTest {
 protected:
  TempWorkDir dir;

  // Fills in what the letter draws on, without touching the disk. A No leaves the matching items
  // as they were, so after an earlier Yes in the same test the old answers are still there and the
  // flags alone must keep them out of the letter. An empty artist stands for no preference.
  void Answers(uint8_t kind, bool board, bool pay, bool group, std::string artist) {
    s.RequestKind = kind;
    s.AliasItem.Second = "Zed";
    s.AcronymItem.Second = "ZD";
    s.ForBoard = board;
    if (board) {
      const char* board_answers[5] = {"Dark Tower", "(555)010-2000", "Vorn", "Ysk", "Pel, Tam"};
      for (int i = 0; i < 5; ++i) s.BoardItems[i].Second = board_answers[i];
    }
    s.WillPay = pay;
    if (pay) s.PaymentItem.Second = "$20";
    s.ForGroup = group;
    if (group) {
      s.GroupItems[0].Second = "Qor";
      s.GroupItems[1].Second = "art";
    }
    s.ArtistItem.Second = artist;
    s.KindItems[0].Second = "first";
    s.KindItems[1].Second = "second";
    s.ContactItem.Second = "555-0199 Oslo";
  }

  std::string ScreenText() const {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += Text(row) + "\n";
    return all;
  }
};

struct ContentCase {
  const char* name;
  uint8_t kind;
  bool board, pay, group;
  const char* artist;
  std::string expected;
};

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) out += std::string(line) + "\r\n";
  return out;
}

// A No still writes one sentence in place of the section. The second entry is also used by index
// in NeverReplacesAnExistingRequest, so it has to stay the Loader letter with all answers No.
const ContentCase kContentCases[] = {
    {"AnsiAllYes", 1, true, true, true, "Mirelun",
     Lines({"I Zed, would like to request a ANSi",
            "",
            "",
            "·─ Board Info ─·"_cp437,
            "",
            "Name    : Dark Tower",
            "Number  : (555)010-2000",
            "Affils  : Vorn",
            "Sysop   : Ysk",
            "Co-Op(s): Pel, Tam",
            "",
            "",
            "·─ Group Info ─·"_cp437,
            "",
            "Name: Qor",
            "Type: art",
            "",
            "",
            "I will pay the amount of $20",
            "",
            "",
            " I would like Mirelun to do the Art...",
            "",
            "",
            "Logo or Long ANSi: first",
            "Length: second",
            "",
            "",
            "Get ahold of me at: 555-0199 Oslo"})},
    {"LoaderAllNo", 2, false, false, false, "",
     Lines({"I Zed, would like to request a Loader",
            "",
            "",
            "This is not for a board...",
            "",
            "",
            "Sorry, isn't for a group...",
            "",
            "",
            "Sorry Pal, I won't pay for this...",
            "",
            "",
            "I don't care who does it...",
            "",
            "",
            "Music <Y/N>:first",
            "If I want music, person to compose it: second",
            "",
            "",
            "Get ahold of me at: 555-0199 Oslo"})},
    {"VgaBoardOnly", 3, true, false, false, "Orvik",
     Lines({"I Zed, would like to request a VGA Screen",
            "",
            "",
            "·─ Board Info ─·"_cp437,
            "",
            "Name    : Dark Tower",
            "Number  : (555)010-2000",
            "Affils  : Vorn",
            "Sysop   : Ysk",
            "Co-Op(s): Pel, Tam",
            "",
            "",
            "Sorry, isn't for a group...",
            "",
            "",
            "Sorry Pal, I won't pay for this...",
            "",
            "",
            " I would like Orvik to do the Art...",
            "",
            "",
            "Logo or Picture: first",
            "Style of Picture: second",
            "",
            "",
            "Get ahold of me at: 555-0199 Oslo"})},
};

class RequestFileContent : public RequestFileTest,
                           public ::testing::WithParamInterface<ContentCase> {};

TEST_P(RequestFileContent, WritesTheLetterByteForByte) {
  const ContentCase& c = GetParam();
  Answers(c.kind, c.board, c.pay, c.group, c.artist);
  WriteRequestFile(s);
  EXPECT_EQ(s.FilePrefix, "ZD");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"ZD-Vorn.req"});
  EXPECT_EQ(dir.Read("ZD-Vorn.req"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RequestFileContent, ::testing::ValuesIn(kContentCases), CaseName{});

TEST_F(RequestFileTest, AllYesHas29LinesAndAllNo20) {
  // Only the board and group sections change length: the board goes from 7 lines to 1 and the
  // group from 4 to 1, and 29 - 6 - 3 = 20. Payment and artist take one line either way.
  struct {
    bool yes;
    size_t lines;
  } cases[] = {{true, 29}, {false, 20}};
  for (const auto& c : cases) {
    Answers(1, c.yes, c.yes, c.yes, c.yes ? "Mirelun" : "");
    WriteRequestFile(s);
    // The first turn's file is still there, so the second turn writes ZD-Vorn-2.req; the name has
    // to come from the state.
    std::string text = dir.Read(s.RequestFile.name);
    size_t pairs = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
      ++pairs;
    EXPECT_EQ(pairs, c.lines) << "yes=" << c.yes;
    // Equal counts of CR, LF and pairs mean that neither byte stands by itself anywhere.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\r')), c.lines);
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), c.lines);
    EXPECT_TRUE(text.ends_with("Oslo\r\n"));
  }
}

TEST_F(RequestFileTest, BoardTitleIsTheFramedBytes) {
  Answers(1, true, false, false, "");
  WriteRequestFile(s);
  // The title is given as raw bytes here, which checks the frame characters without going through
  // the _cp437 conversion used in the table above.
  const std::string expected{'\xFA', '\xC4', ' ', 'B', 'o', 'a',    'r',    'd',  ' ',
                             'I',    'n',    'f', 'o', ' ', '\xC4', '\xFA', '\r', '\n'};
  std::string text = dir.Read("ZD-Vorn.req");
  EXPECT_NE(text.find("\r\n\r\n\r\n" + expected + "\r\n"), std::string::npos);
}

struct PrefixCase {
  const char* acronym;
  const char* prefix;
};

// An unfit or missing character becomes an exclamation mark in its own place and is not skipped:
// /x gives !x, not x!. A dot is fit.
const PrefixCase kPrefixCases[] = {
    {"ab", "ab"},  {"a", "a!"},  {"", "!!"},   {" b", "!b"},  {"abc", "ab"},
    {"a\\", "a!"}, {"/x", "!x"}, {"::", "!!"}, {"\tq", "!q"}, {"A.", "A."},
};

TEST_F(RequestFileTest, PrefixTakesTwoFitCharactersOfTheAcronym) {
  for (const PrefixCase& c : kPrefixCases) {
    // Several acronyms here share a prefix, such as ab and abc, so without an empty directory the
    // second would get the -2 name. This also removes the process's working directory, so the new
    // one must be entered again by its path.
    fs::remove_all(dir.path);
    fs::create_directory(dir.path);
    fs::current_path(dir.path);
    Answers(1, false, false, false, "");
    s.AcronymItem.Second = c.acronym;
    WriteRequestFile(s);
    EXPECT_EQ(s.FilePrefix, c.prefix) << "acronym \"" << c.acronym << "\"";
    EXPECT_EQ(dir.Files(), std::vector<std::string>{std::string(c.prefix) + "-Vorn.req"})
        << "acronym \"" << c.acronym << "\"";
  }
}

TEST_F(RequestFileTest, ThirdAcronymCharacterReachesNeitherNameNorFile) {
  Answers(2, false, false, false, "");
  s.AcronymItem.Second = "xyQ";
  WriteRequestFile(s);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"xy-Vorn.req"});
  EXPECT_EQ(dir.Read("xy-Vorn.req").find('Q'), std::string::npos);
}

TEST_F(RequestFileTest, HighByteInPrefixIsSpelledAsItsGlyph) {
  Answers(1, false, false, false, "");
  s.AcronymItem.Second = "£é"_cp437;
  WriteRequestFile(s);
  EXPECT_EQ(s.FilePrefix, "£é"_cp437);
  // The prefix keeps code page bytes, one per character, while the name on disk shows the same
  // glyphs in the encoding of this source.
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"£é-Vorn.req"});
}

// A request never replaces one that is there: it takes the next free name
// of the series, and its prefix stays the acronym's.
TEST_F(RequestFileTest, NeverReplacesAnExistingRequest) {
  // Longer than the letter and of other bytes, so an overwrite, with or without truncation, would
  // show.
  std::ofstream("ZD-Vorn.req") << std::string(4000, 'x');
  Answers(2, false, false, false, "");
  WriteRequestFile(s);
  EXPECT_EQ(s.FilePrefix, "ZD");
  EXPECT_EQ(s.RequestFile.name, "ZD-Vorn-2.req");
  EXPECT_EQ(dir.Read("ZD-Vorn.req"), std::string(4000, 'x'));
  EXPECT_EQ(dir.Read("ZD-Vorn-2.req"), kContentCases[1].expected);
  // The -2 name comes first because the hyphen (0x2D) sorts before the dot (0x2E).
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"ZD-Vorn-2.req", "ZD-Vorn.req"}));
}

// Callers who skip the acronym, or give one that cannot stand in a name,
// each get a file of their own.
TEST_F(RequestFileTest, BlankAcronymsTwiceGiveTwoFiles) {
  const char* aliases[] = {"Zed", "Ysk"};
  // Both come out as the prefix !!: the blank one is padded, the other has two unfit characters.
  const char* acronyms[] = {"", "/:"};
  for (int i = 0; i < 2; ++i) {
    Answers(2, false, false, false, "");
    s.AliasItem.Second = aliases[i];
    s.AcronymItem.Second = acronyms[i];
    WriteRequestFile(s);
    EXPECT_EQ(s.FilePrefix, "!!");
  }
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"!!-Vorn-2.req", "!!-Vorn.req"}));
  EXPECT_TRUE(dir.Read("!!-Vorn.req").starts_with("I Zed, would like"));
  EXPECT_TRUE(dir.Read("!!-Vorn-2.req").starts_with("I Ysk, would like"));
}

// Only kinds 1..3 are requests; any other is the run time's range check
// error, and no file is made.
TEST_F(RequestFileTest, AKindThatIsNoRequestIsARangeErrorAndWritesNothing) {
  for (uint8_t kind : {0, 4, 255}) {
    Answers(kind, true, true, true, "Mirelun");
    EXPECT_EQ(HaltCode([&] { WriteRequestFile(s); }), 201) << int(kind);
    EXPECT_NE(ScreenText().find("Runtime error 201 at"), std::string::npos) << ScreenText();
    EXPECT_TRUE(dir.Files().empty()) << int(kind);
  }
}

struct FailureCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; they get the working
  // directory as an argument.
  void (*prepare)(const fs::path& dir);
  int code;
  const char* failure;
};

// What the sysop's log gets beside the caller's report: the file and the
// system's reason.
const FailureCase kFailureCases[] = {
    {"MissingDirectory", [](const fs::path& dir) { fs::remove(dir); }, 3,
     "ZD-Vorn.req: No such file or directory"},
    {"EveryNameTaken",
     [](const fs::path&) {
       // Number 1 is the bare name and the last is 999, as the expected message shows. The names
       // are relative, so the files land in the working directory where the request will be
       // written.
       for (int n = 1; n <= kLastInSeries; ++n) std::ofstream(SeriesName("ZD-Vorn.req", n));
     },
     80, "ZD-Vorn-999.req: File exists (every name from ZD-Vorn.req to this one is taken)"},
};

class RequestFileFailure : public RequestFileTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RequestFileFailure, EndsWithTheRunTimeErrorReport) {
  const FailureCase& c = GetParam();
  Answers(1, true, true, true, "Mirelun");
  c.prepare(dir.path);
  EXPECT_EQ(HaltCode([&] { WriteRequestFile(s); }), c.code);
  EXPECT_NE(ScreenText().find("Runtime error " + std::to_string(c.code) + " at"), std::string::npos)
      << ScreenText();
  EXPECT_EQ(s.RequestFile.failure, c.failure);
  // The MissingDirectory case has removed the directory, so it is listed only if it still exists.
  for (const std::string& name : fs::exists(dir.path) ? dir.Files() : std::vector<std::string>{})
    EXPECT_FALSE(name.starts_with(".")) << "a temporary left: " << name;
}

// A full disk (a small tmpfs): the write error, the reason, and no file.
TEST_F(RequestFileTest, AFullDiskLeavesNoFile) {
  SmallTmpfs disk(dir.path / "disk", "16k");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  // 64 KiB do not fit in 16 KiB, so the write fills the disk; the stream's failure is expected and
  // ignored.
  std::ofstream(disk.path / "filler", std::ios::binary) << std::string(64 * 1024, 'x');
  fs::current_path(disk.path);
  Answers(1, true, true, true, "Mirelun");
  int code = HaltCode([&] { WriteRequestFile(s); });
  // Steps back out before any check is made: a mount that holds a process's working directory
  // counts as busy, and an ordinary unmount of it is refused.
  fs::current_path(dir.path);
  EXPECT_EQ(code, 101);
  EXPECT_NE(ScreenText().find("Runtime error 101 at"), std::string::npos) << ScreenText();
  EXPECT_EQ(s.RequestFile.failure, "ZD-Vorn.req: No space left on device");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(disk.path))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

INSTANTIATE_TEST_SUITE_P(Writes, RequestFileFailure, ::testing::ValuesIn(kFailureCases),
                         CaseName{});

}  // namespace
