#include "request/request_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "support/named_case.h"
#include "support/temp_dir.h"
#include "support/vorn_ask_fixture.h"

namespace fs = std::filesystem;

namespace {

using named_case::PrintTo;

class RequestFileTest : public VornAskTest {
 protected:
  TempWorkDir dir;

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

const ContentCase kContentCases[] = {
    {"AnsiAllYes", 1, true, true, true, "Mirelun",
     Lines({"I Zed, would like to request a ANSi", "", "",
            "·─ Board Info ─·"_cp437, "",
            "Name    : Dark Tower", "Number  : (555)010-2000", "Affils  : Vorn",
            "Sysop   : Ysk", "Co-Op(s): Pel, Tam", "", "",
            "·─ Group Info ─·"_cp437, "", "Name: Qor", "Type: art", "", "",
            "I will pay the amount of $20", "", "",
            " I would like Mirelun to do the Art...", "", "",
            "Logo or Long ANSi: first", "Length: second", "", "",
            "Get ahold of me at: 555-0199 Oslo"})},
    {"LoaderAllNo", 2, false, false, false, "",
     Lines({"I Zed, would like to request a Loader", "", "",
            "This is not for a board...", "", "",
            "Sorry, isn't for a group...", "", "",
            "Sorry Pal, I won't pay for this...", "", "",
            "I don't care who does it...", "", "",
            "Music <Y/N>:first", "If I want music, person to compose it: second", "", "",
            "Get ahold of me at: 555-0199 Oslo"})},
    {"VgaBoardOnly", 3, true, false, false, "Orvik",
     Lines({"I Zed, would like to request a VGA Screen", "", "",
            "·─ Board Info ─·"_cp437, "",
            "Name    : Dark Tower", "Number  : (555)010-2000", "Affils  : Vorn",
            "Sysop   : Ysk", "Co-Op(s): Pel, Tam", "", "",
            "Sorry, isn't for a group...", "", "",
            "Sorry Pal, I won't pay for this...", "", "",
            " I would like Orvik to do the Art...", "", "",
            "Logo or Picture: first", "Style of Picture: second", "", "",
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
  struct {
    bool yes;
    size_t lines;
  } cases[] = {{true, 29}, {false, 20}};
  for (const auto& c : cases) {
    Answers(1, c.yes, c.yes, c.yes, c.yes ? "Mirelun" : "");
    WriteRequestFile(s);
    std::string text = dir.Read("ZD-Vorn.req");
    size_t pairs = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
      ++pairs;
    EXPECT_EQ(pairs, c.lines) << "yes=" << c.yes;
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\r')), c.lines);
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), c.lines);
    EXPECT_TRUE(text.ends_with("Oslo\r\n"));
  }
}

TEST_F(RequestFileTest, BoardTitleIsTheFramedBytes) {
  Answers(1, true, false, false, "");
  WriteRequestFile(s);
  const std::string expected{'\xFA', '\xC4', ' ', 'B', 'o', 'a', 'r', 'd', ' ',
                             'I',    'n',    'f', 'o', ' ', '\xC4', '\xFA', '\r', '\n'};
  std::string text = dir.Read("ZD-Vorn.req");
  EXPECT_NE(text.find("\r\n\r\n\r\n" + expected + "\r\n"), std::string::npos);
}

struct PrefixCase {
  const char* acronym;
  const char* prefix;
};

const PrefixCase kPrefixCases[] = {
    {"ab", "ab"},  {"a", "a!"},   {"", "!!"},   {" b", "!b"},  {"abc", "ab"},
    {"a\\", "a!"}, {"/x", "!x"},  {"::", "!!"}, {"\tq", "!q"}, {"A.", "A."},
};

TEST_F(RequestFileTest, PrefixTakesTwoFitCharactersOfTheAcronym) {
  for (const PrefixCase& c : kPrefixCases) {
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
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"£é-Vorn.req"});
}

TEST_F(RequestFileTest, ReplacesAnExistingFileWholly) {
  std::ofstream("ZD-Vorn.req") << std::string(4000, 'x');
  Answers(2, false, false, false, "");
  WriteRequestFile(s);
  std::string text = dir.Read("ZD-Vorn.req");
  EXPECT_TRUE(text.starts_with("I Zed, would like to request a Loader\r\n"));
  EXPECT_EQ(text.find('x'), std::string::npos);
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
  void (*prepare)(const fs::path& dir);
  int code;
};

const FailureCase kFailureCases[] = {
    {"MissingDirectory", [](const fs::path& dir) { fs::remove(dir); }, 3},
    {"DirectoryInItsPlace", [](const fs::path&) { fs::create_directory("ZD-Vorn.req"); }, 5},
    {"DiskFull", [](const fs::path&) { fs::create_symlink("/dev/full", "ZD-Vorn.req"); }, 101},
};

class RequestFileFailure : public RequestFileTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RequestFileFailure, EndsWithTheRunTimeErrorReport) {
  const FailureCase& c = GetParam();
  Answers(1, true, true, true, "Mirelun");
  c.prepare(dir.path);
  EXPECT_EQ(HaltCode([&] { WriteRequestFile(s); }), c.code);
  EXPECT_NE(ScreenText().find("Runtime error " + std::to_string(c.code) + " at"),
            std::string::npos)
      << ScreenText();
}

INSTANTIATE_TEST_SUITE_P(Writes, RequestFileFailure, ::testing::ValuesIn(kFailureCases),
                         CaseName{});

}  // namespace
