// The checks that the random-input tests lean on must reject what is wrong,
// or a broken request file or a leaked control code would pass unseen.
#include <gtest/gtest.h>

#include "e2e/vorn_ask_support.h"

namespace {

// Answers yes to board, payment and group, so the file has its long sections. The amount is 20
// characters, so one more digit makes the case that is too long, and the empty second kind answer
// leaves a bare "Length: ".
RequestAnswers Full() {
  RequestAnswers a;
  a.kind = 1;
  a.alias = "Zoë";
  a.acronym = "ZX";
  a.for_board = true;
  for (int i = 0; i < 5; ++i) a.board[i] = "b" + std::to_string(i);
  a.will_pay = true;
  a.amount = "12345678901234567890";
  a.for_group = true;
  a.group[0] = "Vorn";
  a.group[1] = "art";
  a.artist = "Mirelun";
  a.kind_answers[0] = "Logo";
  a.kind_answers[1] = "";
  a.contact = "here";
  return a;
}

// Sets the kind alone; with the other answers at their defaults, the file says in one line each
// that there is no board and no group.
RequestAnswers Shortest(int kind) {
  RequestAnswers a;
  a.kind = kind;
  return a;
}

TEST(RequestFileExpectation, FollowsTheLayoutLineForLine) {
  std::string file = ExpectedRequestFile(Full());
  // The file is CP437, where ë is the single byte 89h.
  EXPECT_TRUE(file.starts_with("I Zo\x89, would like to request a ANSi\r\n\r\n\r\n"));
  EXPECT_NE(file.find("\r\n\xFA\xC4 Board Info \xC4\xFA\r\n\r\nName    : b0\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("\r\n\r\n\r\n I would like Mirelun to do the Art...\r\n"), std::string::npos);
  EXPECT_TRUE(file.ends_with("Length: \r\n\r\n\r\nGet ahold of me at: here\r\n"));
  EXPECT_EQ(ExpectedFileName(Full()), "ZX-Vorn.req");
  RequestAnswers odd = Full();
  // The first two characters of the acronym make the name, and "!" stands in for a missing, blank
  // or forbidden one: "a" gives "a!", " b" gives "!b", and "/:x" gives "!!" because the x comes
  // third.
  for (auto [acronym, name] : {std::pair{"a", "a!-Vorn.req"},
                               {"", "!!-Vorn.req"},
                               {" b", "!b-Vorn.req"},
                               {"/:x", "!!-Vorn.req"},
                               {"ñ\\", "ñ!-Vorn.req"}}) {
    odd.acronym = acronym;
    EXPECT_EQ(ExpectedFileName(odd), name) << acronym;
  }
}

TEST(RequestLayoutCheck, AcceptsEveryShapeTheProgramWrites) {
  for (int kind = 1; kind <= 3; ++kind) {
    RequestAnswers full = Full();
    full.kind = kind;
    EXPECT_EQ(RequestLayoutProblem(ExpectedRequestFile(full)), "") << kind;
    EXPECT_EQ(RequestLayoutProblem(ExpectedRequestFile(Shortest(kind))), "") << kind;
  }
}

struct Broken {
  const char* what;
  std::string bytes;
};

// Changes the first match only. If `from` isn't found the test fails, since an unchanged file
// would no longer be the broken one its case describes.
std::string Replace(std::string s, std::string_view from, std::string_view to) {
  size_t at = s.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no \"" << from << "\" to break";
    return s;
  }
  return s.replace(at, from.size(), to);
}

TEST(RequestLayoutCheck, RejectsWhatIsOutOfPlace) {
  const std::string good = ExpectedRequestFile(Full());
  const std::string shortest = ExpectedRequestFile(Shortest(2));
  RequestAnswers long_alias = Full();
  long_alias.alias = std::string(36, 'a');
  RequestAnswers long_board = Full();
  long_board.board[2] = std::string(41, 'b');
  // Each case makes one kind of damage to a file that the test above accepts, so a rejection comes
  // from that damage. A new case should start from `good` or `shortest` in the same way.
  const Broken cases[] = {
      {"LF line ends", Replace(good, "\r\n", "\n")},
      {"no line end at the end", good.substr(0, good.size() - 2)},
      {"a byte after the last line", good + "x"},
      {"a lone CR inside a line", Replace(good, "Vorn", "Vo\rn")},
      {"the board title with hyphens", Replace(good, "\xFA\xC4 Board", "-- Board")},
      {"a blank line missing before the group",
       Replace(good, "\r\n\r\n\xFA\xC4 Group", "\r\n\xFA\xC4 Group")},
      {"an amount longer than its field", Replace(good, "890\r\n", "8901\r\n")},
      {"an alias longer than its field", ExpectedRequestFile(long_alias)},
      {"a board answer longer than its field", ExpectedRequestFile(long_board)},
      {"an empty artist named", Replace(good, "Mirelun to do", " to do")},
      {"a Loader label on an ANSi request", Replace(good, "Logo or Long ANSi: ", "Music <Y/N>:")},
      {"the kind misspelt", Replace(shortest, "a Loader", "a loader")},
      {"nineteen lines", Replace(shortest, "\r\n\r\nGet", "\r\nGet")},
      {"the sections swapped",
       Replace(Replace(shortest, "This is not for a board...", "@"), "Sorry, isn't for a group...",
               "This is not for a board...")},
      {"no label on the contact line", Replace(shortest, "Get ahold of me at: ", "")},
      {"empty", ""},
  };
  // Any non-empty problem counts; the wording and which problem is reported first are left open.
  for (const Broken& c : cases) EXPECT_NE(RequestLayoutProblem(c.bytes), "") << c.what;
}

TEST(RequestNameCheck, AcceptsTheRuleAndNothingElse) {
  // A4h is ñ in CP437, one byte and so one of the two characters before the hyphen.
  for (const char* good : {"KV-Vorn.req", "!!-Vorn.req", "\xA4!-Vorn.req"})
    EXPECT_EQ(RequestNameProblem(good), "") << good;
  for (const char* bad :
       {" V-Vorn.req", "K/-Vorn.req", "K:-Vorn.req", "KV-vorn.req", "KVR-Vorn.req", "KV.req"})
    EXPECT_NE(RequestNameProblem(bad), "") << bad;
}

// `utf8` says how bytes from 80h up are to be read, and `clean` whether the check must find no
// problem.
struct Stream {
  const char* bytes;
  bool utf8;
  bool clean;
};

TEST(OutputStreamCheck, TellsHostControlsFromLeakedContent) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x08c" would
  // be one escape, not a backspace and a c. The same byte can go either way: 9Bh is a printable
  // character in CP437, but C2 9B in UTF-8 is a control that opens a sequence. A backspace passes
  // between CP437 characters but not inside an escape sequence, and a sequence or UTF-8 character
  // cut off at the end is rejected.
  const Stream cases[] = {
      {"start\r\nline\r\n\x1b[2J\x1b[1;1H\x1b[0;37;40mtext\x1b[?25l", true, true},
      {"\x1b[H\x1b[2J\x1b]0;title\x07\x1b(B\x1b"
       "7x\x1b"
       "8",
       true, true},
      {"\x1b[2Jab\r\ncd\r\x1b[5C", true, true},
      {"ab\x08"
       "c",
       false, true},
      {"ab\x0b"
       "c",
       false, false},
      {"a\tb", true, false},
      {"a\x01"
       "b",
       true, false},
      {"a\x7f", false, false},
      {"a\x1b[31", true, false},
      {"a\x1b[3\x08"
       "1m",
       true, false},
      {"\xE2\x96\x91\xC3\xA9", true, true},
      {"\xC3", true, false},
      {"\xC2\x9B"
       "31m",
       true, false},
      {"\xC0\x80", true, false},
      {"\x9B\xFA\xB0", false, true},
      {"\x00", false, false},
  };
  for (const Stream& c : cases) {
    // The length stops at the first NUL, which would make the "\x00" case an empty stream; adding
    // one when the first byte is NUL keeps that byte in the view.
    std::string_view bytes(c.bytes, std::char_traits<char>::length(c.bytes) + (c.bytes[0] == 0));
    EXPECT_EQ(OutputStreamProblem(bytes, c.utf8).empty(), c.clean)
        << testing::PrintToString(std::string(bytes));
  }
}

}  // namespace
