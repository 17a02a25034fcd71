/*
 * Plays interviews from scripted keys and checks the answers stored in `s` and the question on row
 * 12 as drawn. Before Run, Start chooses the request kind and builds the prompts, and the keys are
 * scripted on the headless host. Run then plays the questions until the interview ends (-1) or the
 * keys run out (255). Stopping with 255 is how a test holds the screen at one question; the timed
 * test spaces its answers out instead and looks at the pictures recorded in between.
 */
#include "request/interview.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "support/named_case.h"
#include "support/vorn_ask_fixture.h"

namespace {

using named_case::PrintTo;

constexpr uint8_t kFill = 250;  // ·
// The length is given because the first byte is NUL, which would otherwise end the string. It is
// an extended key, 0 then 'M' (77, right arrow), which moves the choice from Yes to No, and Enter;
// a bare Enter takes Yes.
const std::string kNo("\0M\r", 3);

std::string Dashes(int n) { return std::string(n, "─"_cp437[0]); }

class InterviewTest : public VornAskTest {
 protected:
  void Start(uint8_t kind) {
    s.RequestKind = kind;
    // Comes after the kind is set, since some prompts depend on it.
    SetPrompts(s);
  }

  int Run() {
    return HaltCode([&] { RunInterview(s); });
  }
};

// One question as the screen shows it while it waits for its answer.
struct Question {
  std::string_view prompt;  // visible text from column 1
  int column;               // first cell of the field or of "Yes"
  int width;                // 0: a Yes/No choice
  uint8_t third_cell;       // attribute of the field's third cell
  uint8_t spinner;          // spinner style, 0 for none
};

// The questions in the order asked when every choice is Yes: 14 shared ones, two that depend on
// the kind, and the contact last. Each column follows from the prompt: "Your Alias: " has 12
// characters, so its field starts in column 13.
std::vector<Question> AllYesQuestions(uint8_t kind) {
  std::vector<Question> q = {
      {"Your Alias: ", 13, 35, 0x05, 0},
      {"2 Letter acronym for Zed :", 27, 3, 0x05, 0},
      {"Is it for a board: ", 20, 0, 0, 0},
      {"Board Name: ", 13, 40, 0x09, 2},
      {"Board Number: ", 15, 40, 0x09, 2},
      {"Board Affiliations: ", 21, 40, 0x09, 2},
      {"Sysop: ", 8, 40, 0x09, 2},
      {"Cosysop(s): ", 13, 40, 0x09, 2},
      {"Are you willing to pay: ", 25, 0, 0, 0},
      {"How much will you pay: ", 24, 20, 0x09, 1},
      {"Is it for a group: ", 20, 0, 0, 0},
      {"Group Name: ", 13, 30, 0x05, 0},
      {"What type of group?: ", 22, 30, 0x05, 0},
      {"Preferred Artist, if any: ", 27, 20, 0x05, 0},
  };
  if (kind == 1) {
    q.push_back({"Logo or Long ANSi: ", 20, 20, 0x05, 0});
    q.push_back({"How Long Preferably: ", 22, 20, 0x05, 0});
  } else if (kind == 2) {
    q.push_back({"Would you like music in it: ", 29, 20, 0x05, 0});
    q.push_back({"Who would you like to write it: ", 33, 20, 0x05, 0});
  } else {
    q.push_back({"Logo or Picture: ", 18, 20, 0x05, 0});
    q.push_back({"Style of Picture: ", 19, 20, 0x05, 0});
  }
  q.push_back({"Where can you Be reach At? <Number & Location Please>: ", 56, 20, 0x0B, 2});
  return q;
}

class InterviewQuestions : public InterviewTest, public ::testing::WithParamInterface<int> {};

// Answers come ten seconds apart, so each question's waiting screen (and its
// spinner) can be looked at on its own.
TEST_P(InterviewQuestions, EachPromptWithItsFieldInTurn) {
  const uint8_t kind = static_cast<uint8_t>(GetParam());
  const std::vector<Question> questions = AllYesQuestions(kind);
  constexpr uint64_t kStep = 10000 * kMs;
  for (size_t k = 0; k < questions.size(); ++k) {
    // The second prompt contains the alias, so the first answer has to be "Zed"; Enter alone takes
    // Yes.
    std::string answer = k == 0 ? "Zed\r" : questions[k].width ? "a\r" : "\r";
    ScriptKeys(host, answer, (k + 1) * kStep);
  }
  Start(kind);
  EXPECT_EQ(Run(), -1);

  for (size_t k = 0; k < questions.size(); ++k) {
    const Question& q = questions[k];
    SCOPED_TRACE(std::string(q.prompt));
    const uint64_t answered = (k + 1) * kStep;
    const ScreenPicture& p = PictureBefore(answered);
    int length = static_cast<int>(q.prompt.size());
    EXPECT_EQ(p.Text(12, 1, length), q.prompt);
    if (q.width == 0) {
      EXPECT_EQ(p.Text(12, q.column, 7), "Yes  No");
      continue;
    }
    // The first cell is left out, since a spinner may stand there.
    for (int c = q.column + 1; c < q.column + q.width; ++c) ASSERT_EQ(p.Char(c, 12), kFill) << c;
    EXPECT_EQ(p.Char(q.column + q.width, 12), ' ');
    EXPECT_EQ(int{p.Attr(q.column + 2, 12)}, int{q.third_cell});

    // Collects what the first cell showed from one second into the wait up to the answer: for the
    // second question, from 11 s to 20 s.
    std::set<uint8_t> first_cell;
    for (const ScreenPicture& pic : host.pictures)
      if (pic.at_ns >= answered - kStep + 1000 * kMs && pic.at_ns < answered)
        first_cell.insert(pic.Char(q.column, 12));
    if (q.spinner == 1) {
      EXPECT_TRUE(first_cell.count('/') && !first_cell.count(197));
    } else if (q.spinner == 2) {
      EXPECT_TRUE(first_cell.count(197) && !first_cell.count('/'));
    } else {
      // Without a spinner nothing but the fill character may have been there.
      first_cell.erase(kFill);
      EXPECT_TRUE(first_cell.empty()) << "a spinner ran in a field without one";
    }
  }
}

std::string KindName(const ::testing::TestParamInfo<int>& info) {
  // Kinds count from 1; index 0 is there to keep the others in place.
  const char* names[] = {"", "Ansi", "Loader", "Vga"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, InterviewQuestions, ::testing::Values(1, 2, 3), KindName);

TEST_F(InterviewTest, SecondVgaPromptKeepsTheFirstFieldsLastColour) {
  Start(3);
  // Alias, acronym, three Nos, an empty artist and the first kind field; the keys then run out at
  // the second one.
  Keys("Zed\rZD\r" + kNo + kNo + kNo + "\rlogo\r");
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(Text(12, 1, 18), "Style of Picture: ");
  for (int c = 1; c <= 18; ++c) EXPECT_EQ(CellAttr(m, c, 12), 0x08) << c;
}

TEST_F(InterviewTest, FrameReplacesRowsTenToFourteenOnly) {
  SetTextAttr(m, 0x5D);
  for (int row = 1; row <= 24; ++row) {
    GotoXY(m, 1, row);
    // Row 1 gets 'B' and row 24 gets 'Y', so a row that was moved or overwritten shows.
    for (int c = 1; c <= 80; ++c) WriteChar(m, static_cast<uint8_t>('A' + row));
  }
  Start(1);
  EXPECT_EQ(Run(), 255);  // waits for the alias

  // 37 + 12 + 31 characters fill the 80 columns.
  const std::string separator = Dashes(37) + std::string("·─∙·. ·.∙·─·"_cp437) + Dashes(31);
  // One attribute per column: 5 + 47 + 7 + 21 = 80.
  const std::vector<uint8_t> colours = [] {
    std::vector<uint8_t> c = {15, 15, 11, 3, 9};
    c.insert(c.end(), 47, 1);
    for (uint8_t k : {9, 3, 11, 15, 11, 3, 9}) c.push_back(k);
    c.insert(c.end(), 21, 1);
    return c;
  }();
  for (int row : {10, 14}) {
    EXPECT_EQ(Text(row), separator) << row;
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(CellAttr(m, c, row), colours[c - 1]) << row << "," << c;
  }
  EXPECT_EQ(Text(11), std::string(80, ' '));
  EXPECT_EQ(Text(13), std::string(80, ' '));
  EXPECT_EQ(Text(12, 1, 12), "Your Alias: ");
  for (int row : {1, 2, 3, 9, 15, 24})
    EXPECT_EQ(Text(row), std::string(80, static_cast<char>('A' + row))) << row;
}

TEST_F(InterviewTest, PipeCodesTypedIntoTheAliasActOnTheAcronymPrompt) {
  Start(1);
  Keys("|12Zed|B1\r");
  EXPECT_EQ(Run(), 255);  // waits for the acronym
  // The codes are stored as typed, and take no cells when the next prompt prints them, so the
  // field still starts in column 27.
  EXPECT_EQ(s.AliasItem.Second, "|12Zed|B1");
  EXPECT_EQ(Text(12, 1, 30), "2 Letter acronym for Zed :" + std::string("··· "_cp437));
  EXPECT_EQ(CellAttr(m, 21, 12), 0x07);
  for (int c = 22; c <= 24; ++c) EXPECT_EQ(CellAttr(m, c, 12), 0x0C) << c;
  EXPECT_EQ(CellAttr(m, 25, 12), 0x1C);  // the blank after the alias, on blue
  EXPECT_EQ(CellAttr(m, 26, 12), 0x17);
}

TEST_F(InterviewTest, LongestAliasPutsTheAcronymFieldAtColumn59) {
  const std::string alias(35, 'w');
  Start(2);
  Keys(alias + "\r");
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(Text(12, 22, 35), alias);
  // 21 characters come before the alias, so its 35 end in column 56, " :" takes 57 and 58, and the
  // field starts in 59.
  EXPECT_EQ(Text(12, 57, 5), std::string(" :···"_cp437));
}

struct GatingCase {
  const char* name;
  bool board, pay, group;
};

const GatingCase kGatingCases[] = {
    {"AllYes", true, true, true},   {"AllNo", false, false, false},
    {"NoBoard", false, true, true}, {"NoPayment", true, false, true},
    {"NoGroup", true, true, false},
};

class InterviewGating : public InterviewTest, public ::testing::WithParamInterface<GatingCase> {};

// A No must skip exactly its fields: any field asked by mistake would take
// the next answer and shift all the others.
TEST_P(InterviewGating, NoSkipsTheDependentFields) {
  const GatingCase& c = GetParam();
  std::string keys = "Zed\rXYZ\r";
  keys += c.board ? "\rname\rnumber\raffils\rsysop\rcosysops\r" : kNo;
  keys += c.pay ? "\r$20\r" : kNo;
  keys += c.group ? "\rQor\rart\r" : kNo;
  keys += "Orvik\rlogo\rlong\r555 Oslo\r";
  Start(1);
  Keys(keys);
  EXPECT_EQ(Run(), -1);

  EXPECT_EQ(s.AliasItem.Second, "Zed");
  EXPECT_EQ(s.AcronymItem.Second, "XYZ");
  EXPECT_EQ(s.ForBoard, c.board);
  EXPECT_EQ(s.WillPay, c.pay);
  EXPECT_EQ(s.ForGroup, c.group);
  const char* board[5] = {"name", "number", "affils", "sysop", "cosysops"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.BoardItems[i].Second, c.board ? board[i] : "");
  EXPECT_EQ(s.PaymentItem.Second, c.pay ? "$20" : "");
  EXPECT_EQ(s.GroupItems[0].Second, c.group ? "Qor" : "");
  EXPECT_EQ(s.GroupItems[1].Second, c.group ? "art" : "");
  EXPECT_EQ(s.ArtistItem.Second, "Orvik");
  EXPECT_EQ(s.KindItems[0].Second, "logo");
  EXPECT_EQ(s.KindItems[1].Second, "long");
  EXPECT_EQ(s.ContactItem.Second, "555 Oslo");
  // The last prompt is still on row 12: its 55 characters and the 8 of the answer.
  EXPECT_EQ(Text(12, 1, 63), "Where can you Be reach At? <Number & Location Please>: 555 Oslo");
}

INSTANTIATE_TEST_SUITE_P(Answers, InterviewGating, ::testing::ValuesIn(kGatingCases), CaseName{});

}  // namespace
