// One request from the menu to the closing screen, through the main sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>

#include "platform/files.h"
#include "request/request_flow.h"
#include "support/temp_dir.h"
#include "support/vorn_ask_fixture.h"

namespace {

const std::string kNo("\0M\r", 3);

class RequestRoad : public VornAskTest {
 protected:
  TempWorkDir dir;

  // Loader from the menu, then an acronym and No to every question.
  int Request(const std::string& acronym) {
    Keys(std::string("\0M\r", 3) + "Zed\r" + acronym + "\r" + kNo + kNo + kNo +
         "\ryes\rme\r555 Oslo\r");
    return HaltCode([&] { VornAskMain(s); });
  }
};

const std::regex kPhone(R"(\(\d{3}\)\d{3}-\d{4})");

TEST_F(RequestRoad, ClosingScreenNamesTheFileAndTheBoards) {
  ASSERT_EQ(Request("AB"), 0);
  EXPECT_TRUE(dir.Read("AB-Vorn.req").starts_with("I Zed, would like to request a Loader\r\n"));

  EXPECT_EQ(Trimmed(1), "O.k.... The painful part of the request is over, now send AB-Vorn.req");
  EXPECT_EQ(CellAttr(m, 1, 1), 0x02);
  EXPECT_EQ(CellAttr(m, 58, 1), 0x02);
  for (int c = 59; c <= 69; ++c) EXPECT_EQ(CellAttr(m, c, 1), 0x0E) << c;
  EXPECT_EQ(Trimmed(2), "to any member of Vorn to get the ball rolling.");
  EXPECT_EQ(CellAttr(m, 1, 2), 0x02);
  EXPECT_EQ(Trimmed(5), "If you are having a hard time reaching a member of Vorn, just Call...");
  EXPECT_EQ(CellAttr(m, 1, 5), 0x02);

  const std::string first = Trimmed(6), second = Trimmed(10);
  const std::string first_lead = "Tarnix BBS - Sysop: Mirelun<Vorn> - ";
  const std::string second_lead = "Vellisandrovar - Sysop: Orvik<Vorn/Qor> - ";
  ASSERT_EQ(first.substr(0, first_lead.size()), first_lead);
  ASSERT_EQ(second.substr(0, second_lead.size()), second_lead);
  EXPECT_TRUE(std::regex_match(first.substr(first_lead.size()), kPhone)) << first;
  EXPECT_TRUE(std::regex_match(second.substr(second_lead.size()), kPhone)) << second;
  EXPECT_EQ(Trimmed(8), "- OR -");
  EXPECT_EQ(Trimmed(15), "Ansis by Mirelun - Coded by Kelvorath");
  EXPECT_EQ(CellAttr(m, 1, 15), 0x02);
  for (int row : {3, 4, 7, 9, 11, 12, 13, 14, 16, 17, 25}) EXPECT_EQ(Trimmed(row), "") << row;

  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 17);
  EXPECT_EQ(TextAttr(m), 0x07);
  EXPECT_FALSE(CursorVisible(m));
}

struct NameCase {
  std::string acronym;  // as typed (CP437 key bytes)
  std::string on_disk;  // the file's name (UTF-8)
  std::string shown;    // the name on the screen (CP437)
  int taken = 0;        // names of its series that other requests have
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.on_disk; }

class ClosingName : public RequestRoad, public testing::WithParamInterface<NameCase> {};

// The closing screen names the file as it is on disk, whatever the acronym
// holds: a "|" there is no pipe code, and takes nothing around it away.
// A name that is taken gives way to the next of its series, and the screen
// names that one, on the first line still however long the series runs.
TEST_P(ClosingName, IsTheFileAsItIsOnDisk) {
  const NameCase& c = GetParam();
  std::string first = c.on_disk.substr(0, c.on_disk.find('-')) + "-Vorn.req";
  for (int n = 1; n <= c.taken; ++n) std::ofstream(SeriesName(first, n));
  ASSERT_EQ(Request(c.acronym), 0);
  std::vector<std::string> files = dir.Files();
  ASSERT_EQ(files.size(), static_cast<size_t>(c.taken + 1));
  EXPECT_NE(std::find(files.begin(), files.end(), c.on_disk), files.end());
  EXPECT_TRUE(dir.Read(c.on_disk).starts_with("I Zed, would like to request a Loader\r\n"));
  EXPECT_EQ(Trimmed(1), "O.k.... The painful part of the request is over, now send " + c.shown);
  for (int column = 59; column < 59 + static_cast<int>(c.shown.size()); ++column)
    EXPECT_EQ(CellAttr(m, column, 1), 0x0E) << column;
  EXPECT_EQ(Trimmed(2), "to any member of Vorn to get the ball rolling.");
  EXPECT_EQ(CellAttr(m, 1, 2), 0x02);
}

INSTANTIATE_TEST_SUITE_P(
    Acronyms, ClosingName,
    testing::Values(
        NameCase{"", "!!-Vorn.req", "!!-Vorn.req"}, NameCase{"kv", "kv-Vorn.req", "kv-Vorn.req"},
        NameCase{"a|", "a|-Vorn.req", "a|-Vorn.req"}, NameCase{"|a", "|a-Vorn.req", "|a-Vorn.req"},
        NameCase{"||", "||-Vorn.req", "||-Vorn.req"}, NameCase{"|0", "|0-Vorn.req", "|0-Vorn.req"},
        NameCase{"/:", "!!-Vorn.req", "!!-Vorn.req"},
        NameCase{"\x82\xb0", "é░-Vorn.req", "\x82\xb0-Vorn.req"},
        NameCase{"kv", "kv-Vorn-2.req", "kv-Vorn-2.req", 1},
        NameCase{"", "!!-Vorn-3.req", "!!-Vorn-3.req", 2},
        NameCase{"\x82\xb0", "é░-Vorn-2.req", "\x82\xb0-Vorn-2.req", 1},
        NameCase{"kv", "kv-Vorn-999.req", "kv-Vorn-999.req", 998}));

TEST_F(RequestRoad, FileFailureEndsBeforeTheClosingScreen) {
  std::filesystem::remove(dir.path);  // the current directory gone
  ASSERT_EQ(Request("AB"), 3);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(Text(row).find("O.k...."), std::string::npos) << row;
}

}  // namespace
