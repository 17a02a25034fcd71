/*
 * Drives vorn-ask through a pseudo-terminal and judges what it shows and writes. A session is
 * started with some earlier output above it, the menu is recognised in either of its two layouts,
 * and each answer is typed only after its question is on the screen. The same set of answers also
 * yields the expected file name and the expected bytes, so input and result come from one source.
 * Where the answers are not known, separate checks judge the layout of a request file, its name
 * and the raw output stream. Rows, columns and menu items count from 1, and a column is a cell,
 * not a byte.
 */
#include "e2e/vorn_ask_support.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "platform/cp437.h"

bool StartVornAsk(PtySession& s, const TempDir& dir, const TerminalSetup& setup) {
  PtyOptions o;
  o.binary = setup.binary;
  o.cwd = dir.path;
  o.args = setup.args;
  o.env = setup.env;
  o.cp437_terminal = setup.cp437;
  o.drop_root = setup.drop_root;
  // Each earlier line pushes the shell's line down by one, so that line starts out on row
  // `lines_above` + 1 until the terminal scrolls.
  for (int i = 1; i <= setup.lines_above; ++i)
    o.preamble += "earlier output " + std::to_string(i) + "\r\n";
  o.preamble += std::string(kShellCommand) + "\r\n";
  return PtyStart(s, o);
}

namespace {

// The column of the first letter of each label; a highlighted item begins two columns further
// left, with its marker.
constexpr int kHorizontalColumns[4] = {25, 35, 46, 55};

// Horizontally the four items share row 19; vertically they share column 40 and take rows 18 to
// 21.
MenuLayout Layout(bool horizontal) {
  MenuLayout l;
  l.horizontal = horizontal;
  for (int i = 0; i < 4; ++i) {
    l.column[i] = horizontal ? kHorizontalColumns[i] : 40;
    l.row[i] = horizontal ? 19 : 18 + i;
  }
  return l;
}

}  // namespace

// `item` runs from 1 to 4. The two markers and their blanks make the text four cells wider than
// the label.
std::string HighlightedItem(int item) {
  return "¥ " + std::string(kHighlightedLabels[item - 1]) + " ¥";
}

bool ItemHighlighted(const PtySession& s, const MenuLayout& l, int item) {
  std::string row = PtyRowText(s, l.row[item - 1]);
  std::string want = HighlightedItem(item);
  // Columns before the marker are single cells of one byte or more; find
  // the marker's cell by walking the row's cells.
  int column = 1;
  for (size_t at = 0; at < row.size(); ++column) {
    // The marker stands two cells left of the label, in column 23 for a label in column 25. `at`
    // is by then the byte where that cell starts, so the comparison is in bytes.
    if (column == l.column[item - 1] - 2) return row.compare(at, want.size(), want) == 0;
    // Steps over one whole character: UTF-8 continuation bytes have the form 10xxxxxx and belong
    // to the cell before them.
    do ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
  }
  // The row ended before the marker's column.
  return false;
}

bool WaitForMenu(PtySession& s, MenuLayout& layout) {
  const MenuLayout horizontal = Layout(true), vertical = Layout(false);
  return PtyWaitUntil(s, [&] {
    // The status line alone is not enough; item 1 must be highlighted too. `layout` is set just
    // when one of the two forms matches, so after a timeout it keeps what the caller had in it.
    if (!Trimmed(PtyRowText(s, 25)).ends_with("I want a...")) return false;
    if (ItemHighlighted(s, horizontal, 1))
      layout = horizontal;
    else if (ItemHighlighted(s, vertical, 1))
      layout = vertical;
    else
      return false;
    return true;
  });
}

bool StartAtMenu(PtySession& s, const TempDir& dir, MenuLayout& layout,
                 const TerminalSetup& setup) {
  // When the start fails, there is no wait for a menu.
  return StartVornAsk(s, dir, setup) && WaitForMenu(s, layout);
}

// Blanks at the front stay, so text that starts in the wrong column still fails a comparison.
std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// Expects well-formed UTF-8, since the bytes after the first are not checked. A character that
// CP437 lacks is left out of the result.
std::string ToCp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask keeps the payload bits of the first byte: five for a two-byte character, four for
    // three, three for four. For é, C3 A9, that gives 3, and the next byte makes it (3 << 6) |
    // 0x29 = 0xE9.
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += 1 + more;
    int b = Cp437FromUnicode(c);
    if (b >= 0) out.push_back(static_cast<char>(b));
  }
  return out;
}

namespace {

constexpr std::string_view kKindNames[3] = {"ANSi", "Loader", "VGA Screen"};
// "Music <Y/N>:" has no blank after it, unlike the others, so the answer Y follows at once. The
// file is compared byte for byte, so these blanks count.
constexpr std::string_view kFileLabels[3][2] = {
    {"Logo or Long ANSi: ", "Length: "},
    {"Music <Y/N>:", "If I want music, person to compose it: "},
    {"Logo or Picture: ", "Style of Picture: "},
};
constexpr std::string_view kBoardLabels[5] = {
    "Name    : ", "Number  : ", "Affils  : ", "Sysop   : ", "Co-Op(s): "};

// Held in CP437, as the file has it, and built once on the first call.
const std::string& BoardTitle() {
  static const std::string title(std::string("·─ Board Info ─·"_cp437));
  return title;
}
const std::string& GroupTitle() {
  static const std::string title(std::string("·─ Group Info ─·"_cp437));
  return title;
}

char PrefixChar(std::string_view acronym, size_t i) {
  unsigned char c = i < acronym.size() ? static_cast<unsigned char>(acronym[i]) : ' ';
  return c > 32 && c != '\\' && c != '/' && c != ':' ? static_cast<char>(c) : '!';
}

}  // namespace

std::string ExpectedFileName(const RequestAnswers& a) {
  // Converted first, so that places 0 and 1 are characters and not the two bytes of one UTF-8
  // letter. The finished prefix goes back to UTF-8 for the name on disk.
  std::string acronym = ToCp437(a.acronym);
  return Cp437ToUtf8(std::string{PrefixChar(acronym, 0), PrefixChar(acronym, 1)}) + "-Vorn.req";
}

// The sections follow the file, not the interview: the group comes before the payment here, while
// the program asks about payment first. `kind` must be 1 to 3, as it selects the names and labels.
std::string ExpectedRequestFile(const RequestAnswers& a) {
  std::vector<std::string> lines;
  auto blank2 = [&] { lines.insert(lines.end(), {"", ""}); };
  lines.push_back("I " + ToCp437(a.alias) + ", would like to request a " +
                  std::string(kKindNames[a.kind - 1]));
  blank2();
  if (a.for_board) {
    lines.insert(lines.end(), {BoardTitle(), ""});
    for (int i = 0; i < 5; ++i) lines.push_back(std::string(kBoardLabels[i]) + ToCp437(a.board[i]));
  } else {
    lines.push_back("This is not for a board...");
  }
  blank2();
  if (a.for_group) {
    lines.insert(lines.end(), {GroupTitle(), "", "Name: " + ToCp437(a.group[0]),
                               "Type: " + ToCp437(a.group[1])});
  } else {
    lines.push_back("Sorry, isn't for a group...");
  }
  blank2();
  lines.push_back(a.will_pay ? "I will pay the amount of " + ToCp437(a.amount)
                             : "Sorry Pal, I won't pay for this...");
  blank2();
  lines.push_back(a.artist.empty() ? "I don't care who does it..."
                                   : " I would like " + ToCp437(a.artist) + " to do the Art...");
  blank2();
  for (int i = 0; i < 2; ++i)
    lines.push_back(std::string(kFileLabels[a.kind - 1][i]) + ToCp437(a.kind_answers[i]));
  blank2();
  lines.push_back("Get ahold of me at: " + ToCp437(a.contact));
  std::string file;
  // The last line gets its CR LF as well, which RequestLayoutProblem insists on.
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

namespace {

// Walks the lines of a request file in order.
struct LayoutReader {
  std::vector<std::string> lines;
  size_t next = 0;
  // Empty as long as everything fits; afterwards it holds the first failure.
  std::string problem;

  // Keeps the first problem, because later ones often follow from it, so callers may go on reading
  // after a failure. The number is `next` + 1, so `next` must still point at the line at fault.
  bool Fail(const std::string& what) {
    if (problem.empty()) problem = "line " + std::to_string(next + 1) + ": " + what;
    return false;
  }
  // The pointer leads into `lines` and holds as long as that vector is not changed. At the end it
  // is null, and the missing line has already been reported.
  const std::string* Take() {
    if (next >= lines.size()) {
      Fail("missing");
      return nullptr;
    }
    return &lines[next++];
  }
  bool Exactly(std::string_view want) {
    const std::string* line = Take();
    if (!line) return false;
    if (*line == want) return true;
    // Steps back, so that Fail gives the number of this line and the next check sees it again.
    --next;
    return Fail("expected \"" + std::string(want) + "\", found \"" + *line + "\"");
  }
  bool Blanks(int n) {
    for (int i = 0; i < n; ++i)
      if (!Exactly("")) return false;
    return true;
  }
  // A label and an answer of at most `width` characters.
  bool Answer(std::string_view label, size_t width, std::string_view suffix = "") {
    const std::string* line = Take();
    if (!line) return false;
    if (!line->starts_with(label) || !line->ends_with(suffix) ||
        line->size() < label.size() + suffix.size()) {
      --next;
      return Fail("expected \"" + std::string(label) + "...\", found \"" + *line + "\"");
    }
    // The file is CP437, one byte for each character, so the byte count is the width.
    if (line->size() - label.size() - suffix.size() > width) {
      --next;
      return Fail("answer longer than its field of " + std::to_string(width));
    }
    return true;
  }
  // Looks without consuming or reporting, to choose between the two forms of a section.
  bool Peek(std::string_view starts) const {
    return next < lines.size() && lines[next].starts_with(starts);
  }
};

}  // namespace

std::string RequestLayoutProblem(std::string_view bytes) {
  LayoutReader r;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) return "the last line has no CR LF";
    std::string line(bytes.substr(at, end - at));
    // The line was cut at the first CR LF, so a CR or LF still inside it stands alone.
    if (line.find_first_of("\r\n") != std::string::npos)
      return "line " + std::to_string(r.lines.size() + 1) + " holds a lone CR or LF";
    r.lines.push_back(line);
    at = end + 2;
  }
  // The shortest request has 20 lines. A board puts seven lines in place of one and a group four
  // in place of one, which makes 20 + 6 + 3 = 29. An empty file is refused here, so the first line
  // below exists.
  if (r.lines.size() < 20 || r.lines.size() > 29)
    return std::to_string(r.lines.size()) + " lines, not 20 to 29";

  const std::string& first = r.lines[0];
  int kind = 0;
  for (int k = 1; k <= 3; ++k)
    if (first.ends_with(", would like to request a " + std::string(kKindNames[k - 1]))) kind = k;
  if (kind == 0) return "line 1: no kind of request at its end: \"" + first + "\"";
  // The ending is known by now, so this checks the beginning and the length of the alias.
  if (!r.Answer("I ", 35, ", would like to request a " + std::string(kKindNames[kind - 1])))
    return r.problem;
  // From here on the results are ignored on purpose: `problem` keeps the first failure and is
  // returned at the end.
  r.Blanks(2);
  // The title decides which form is expected. Without it, the line must be the exact sentence for
  // no board.
  if (r.Peek(BoardTitle())) {
    r.Exactly(BoardTitle()) && r.Blanks(1);
    for (std::string_view label : kBoardLabels) r.Answer(label, 40);
  } else {
    r.Exactly("This is not for a board...");
  }
  r.Blanks(2);
  if (r.Peek(GroupTitle())) {
    r.Exactly(GroupTitle()) && r.Blanks(1) && r.Answer("Name: ", 30) && r.Answer("Type: ", 30);
  } else {
    r.Exactly("Sorry, isn't for a group...");
  }
  r.Blanks(2);
  if (r.Peek("I will pay"))
    r.Answer("I will pay the amount of ", 20);
  else
    r.Exactly("Sorry Pal, I won't pay for this...");
  r.Blanks(2);
  if (r.Peek(" I would like ")) {
    // The two blanks in a row are what an empty name would leave. Answer accepts an empty answer,
    // so this case needs its own test, made before the line is consumed.
    if (r.lines[r.next] == " I would like  to do the Art...") r.Fail("empty artist named");
    r.Answer(" I would like ", 20, " to do the Art...");
  } else {
    r.Exactly("I don't care who does it...");
  }
  r.Blanks(2);
  r.Answer(kFileLabels[kind - 1][0], 20) && r.Answer(kFileLabels[kind - 1][1], 20);
  r.Blanks(2);
  r.Answer("Get ahold of me at: ", 20);
  // Lines left over count as a problem only when all before them fitted; otherwise the first
  // failure stands.
  if (r.problem.empty() && r.next != r.lines.size()) r.Fail("more lines than the layout has");
  return r.problem;
}

std::string RequestNameProblem(std::string_view name) {
  // Two prefix characters and the nine of "-Vorn.req" make 11. The name must come in CP437, where
  // each character is one byte.
  if (name.size() != 11 || !name.ends_with("-Vorn.req"))
    return "not XX-Vorn.req: " + std::string(name);
  for (int i = 0; i < 2; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Refuses the same characters that PrefixChar replaces with '!'.
    if (c <= 32 || c == '\\' || c == '/' || c == ':')
      return "bad prefix character in " + std::string(name);
  }
  return "";
}

namespace {

// Length of the escape sequence at `at` (which holds ESC), or 0 when it is
// not well formed.
size_t EscapeLength(std::string_view t, size_t at) {
  size_t i = at + 1;
  if (i >= t.size()) return 0;
  unsigned char kind = static_cast<unsigned char>(t[i++]);
  if (kind == '[') {  // CSI: parameters, intermediates, one final byte
    while (i < t.size() && t[i] >= 0x30 && t[i] <= 0x3F) ++i;
    while (i < t.size() && t[i] >= 0x20 && t[i] <= 0x2F) ++i;
    // For ESC [ 1 ; 3 1 m the final byte is at offset 6, so the length is 7. A sequence cut off by
    // the end of the text gives 0.
    if (i < t.size() && t[i] >= 0x40 && t[i] <= 0x7E) return i + 1 - at;
    return 0;
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {  // strings end in BEL or ST
    for (; i < t.size(); ++i) {
      if (t[i] == '\a') return i + 1 - at;
      if (t[i] == '\x1b' && i + 1 < t.size() && t[i + 1] == '\\') return i + 2 - at;
      // A control code inside the string makes it malformed, and so does an ESC that does not
      // begin the closing ESC \. The cast keeps bytes above 127 from counting as negative and so
      // as control codes.
      if (static_cast<unsigned char>(t[i]) < 0x20) return 0;
    }
    return 0;
  }
  while (kind >= 0x20 && kind <= 0x2F && i < t.size()) kind = static_cast<unsigned char>(t[i++]);
  // After intermediates, `kind` holds the byte that follows them: ESC ( B ends in B and has length
  // 3. When the text stops at an intermediate, the range test fails and gives 0.
  return kind >= 0x30 && kind <= 0x7E ? i - at : 0;
}

// Length of the UTF-8 character at `at`, or 0 when it is malformed, a C1
// control, or a surrogate.
size_t Utf8Length(std::string_view t, size_t at) {
  unsigned char lead = static_cast<unsigned char>(t[at]);
  // C0 and C1 could only begin overlong forms, and bytes from F5 up lie beyond Unicode. 99 marks
  // these and stray continuation bytes.
  size_t more = lead < 0x80                   ? 0
                : lead >= 0xC2 && lead < 0xE0 ? 1
                : lead >= 0xE0 && lead < 0xF0 ? 2
                : lead >= 0xF0 && lead < 0xF5 ? 3
                                              : 99;
  if (more == 99 || at + more >= t.size()) return 0;
  char32_t c = more == 0 ? lead : lead & (0x3F >> more);
  for (size_t k = 1; k <= more; ++k) {
    unsigned char b = static_cast<unsigned char>(t[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  const char32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
  // Below the smallest value for its length, a character is overlong: E0 80 AF decodes to 2F,
  // which fits in one byte. 80 to 9F are the C1 controls, which a terminal may obey instead of
  // showing.
  if (c < smallest[more] || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) return 0;
  return more + 1;
}

}  // namespace

// With `utf8` false, bytes from 80 up pass as CP437 characters. Escape sequences are checked the
// same way in both modes.
std::string OutputStreamProblem(std::string_view t, bool utf8) {
  for (size_t at = 0; at < t.size();) {
    unsigned char b = static_cast<unsigned char>(t[at]);
    std::string where = " at byte " + std::to_string(at);
    if (b == 0x1B) {
      size_t n = EscapeLength(t, at);
      if (n == 0) return "malformed escape sequence" + where;
      at += n;
    } else if (b == '\r' || b == '\n' || b == '\b') {
      ++at;
    } else if (b < 0x20 || b == 0x7F) {
      return "control code " + std::to_string(b) + where;
    } else if (utf8) {
      size_t n = Utf8Length(t, at);
      if (n == 0) return "not UTF-8 (or a C1 control)" + where;
      at += n;
    } else {
      ++at;
    }
  }
  return "";
}

std::string Shown(const PtySession& s) {
  return PtyDescribeEnd(s) + ", screen:\n" + PtyScreenText(s);
}

// Counts the bytes that begin a character, one cell for each: "Zoë" is four bytes and three cells.
// Wide or combining characters would be miscounted.
int Cells(std::string_view utf8) {
  int cells = 0;
  for (char c : utf8) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return cells;
}

// Expects item 1 to be highlighted. Each step waits until its item is, so that Enter cannot choose
// an earlier one. Kind 1 needs no step and sends Enter at once.
bool ChooseKind(PtySession& s, const MenuLayout& layout, int kind) {
  for (int item = 2; item <= kind; ++item) {
    PtySend(s, kKeyRight);
    if (!PtyWaitUntil(s, [&] { return ItemHighlighted(s, layout, item); })) return false;
  }
  PtySend(s, kKeyEnter);
  int column = kind == 3 ? 29 : 33;
  // Returns once the message of the chosen kind stands in the status row, which shows that Enter
  // took effect.
  return PtyWaitForTextAt(s, 25, column, kKindMessages[kind - 1]);
}

namespace {

constexpr int kQuestionRow = 12;

// Turns a column into a byte offset by stepping over whole characters. A row with fewer cells
// gives an empty string.
std::string RowFrom(const PtySession& s, int column) {
  std::string row = PtyRowText(s, kQuestionRow);
  size_t at = 0;
  for (int c = 1; c < column && at < row.size(); ++c) {
    do ++at;
    while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
  }
  return row.substr(at);
}

}  // namespace

void AnswerField(PtySession& s, std::string_view prompt, std::string_view answer, bool spinner) {
  SCOPED_TRACE(std::string(prompt));
  // The field begins right after the prompt, counted in cells because a prompt may hold an alias
  // such as "Kira Zoë".
  const int column = Cells(prompt) + 1;
  // The prompt, and the field drawn behind it (its second cell shows the
  // fill character whatever the first cell's spinner shows).
  ASSERT_TRUE(PtyWaitUntil(s, [&] {
    return PtyRowText(s, kQuestionRow).starts_with(prompt) &&
           PtyCellChar(s, kQuestionRow, column + 1) == U'·';
  })) << Shown(s);
  // Without a spinner, the cursor waits in the field's first cell.
  if (!spinner) {
    EXPECT_TRUE(PtyWaitUntil(s, [&] {
      int row = 0, at = 0;
      PtyCursor(s, row, at);
      return s.cursor_visible && row == kQuestionRow && at == column;
    })) << "no cursor in the field's first cell";
  }
  std::string typed;
  for (size_t i = 0; i < answer.size();) {
    // Gathers all bytes of one character, so that a letter such as ë is sent in one piece.
    size_t n = 1;
    while (i + n < answer.size() && (static_cast<unsigned char>(answer[i + n]) & 0xC0) == 0x80) ++n;
    typed += answer.substr(i, n);
    PtySend(s, answer.substr(i, n));
    // Waits for the echo of everything typed so far before sending more, so a lost or changed
    // character fails at its own place. An empty answer skips the loop and sends Enter alone.
    ASSERT_TRUE(PtyWaitUntil(s, [&] { return RowFrom(s, column).starts_with(typed); }))
        << "typed \"" << typed << "\"\n"
        << Shown(s);
    i += n;
  }
  PtySend(s, kKeyEnter);
}

void AnswerYesNo(PtySession& s, std::string_view question, int column, int selected_background,
                 bool yes) {
  SCOPED_TRACE(std::string(question));
  // The choice shows in the background colour alone, which differs between questions, so the
  // caller passes it.
  auto selected = [&](int at) { return PtyBackground(s, kQuestionRow, at) == selected_background; };
  ASSERT_TRUE(PtyWaitUntil(s, [&] {
    return PtyRowText(s, kQuestionRow).starts_with(question) &&
           RowFrom(s, column).starts_with("Yes  No") && selected(column);
  })) << Shown(s);
  // Goes to No first even when Yes is wanted, so that the move is seen each time. "No" begins five
  // cells after "Yes". Enter follows only when the wanted choice is on the screen.
  PtySend(s, kKeyRight);
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return selected(column + 5) && !selected(column); }));
  if (yes) {
    PtySend(s, kKeyLeft);
    ASSERT_TRUE(PtyWaitUntil(s, [&] { return selected(column) && !selected(column + 5); }));
  }
  PtySend(s, kKeyEnter);
}

// Leaves after the Yes for the board has been sent, without waiting for the field that follows.
void AnswerUpToTheBoardName(PtySession& s, const MenuLayout& layout) {
  ASSERT_TRUE(ChooseKind(s, layout, 2));
  ASSERT_NO_FATAL_FAILURE(AnswerField(s, "Your Alias: ", "abc"));
  ASSERT_NO_FATAL_FAILURE(AnswerField(s, "2 Letter acronym for abc :", "ab"));
  ASSERT_NO_FATAL_FAILURE(AnswerYesNo(s, "Is it for a board: ", 20, 5, true));
}

// The menu must already have been answered with the kind in `a`, which selects the last two
// prompts. RequestKeys lists the same answers in the same order, so a change in the interview has
// to be made in both.
void AnswerInterview(PtySession& s, const RequestAnswers& a) {
  // Each step waits for the screen the one before it leads to; after a
  // failed step the rest would only wait out their timeouts.
  auto failed = [] { return testing::Test::HasFatalFailure(); };
  AnswerField(s, "Your Alias: ", a.alias);
  if (failed()) return;
  // The program repeats the alias in this question, so the prompt also proves that it was taken as
  // typed.
  AnswerField(s, "2 Letter acronym for " + a.alias + " :", a.acronym);
  if (failed()) return;
  AnswerYesNo(s, "Is it for a board: ", 20, 5, a.for_board);
  const std::string_view board_prompts[5] = {
      "Board Name: ", "Board Number: ", "Board Affiliations: ", "Sysop: ", "Cosysop(s): "};
  // With no board the loop does not run at all; after a fatal failure it stops before the next
  // field.
  for (int i = 0; a.for_board && i < 5 && !failed(); ++i)
    AnswerField(s, board_prompts[i], a.board[i], true);
  if (failed()) return;
  AnswerYesNo(s, "Are you willing to pay: ", 25, 7, a.will_pay);
  if (a.will_pay && !failed()) AnswerField(s, "How much will you pay: ", a.amount, true);
  if (failed()) return;
  AnswerYesNo(s, "Is it for a group: ", 20, 5, a.for_group);
  if (a.for_group && !failed()) AnswerField(s, "Group Name: ", a.group[0]);
  if (a.for_group && !failed()) AnswerField(s, "What type of group?: ", a.group[1]);
  if (failed()) return;
  AnswerField(s, "Preferred Artist, if any: ", a.artist);
  for (int i = 0; i < 2 && !failed(); ++i)
    AnswerField(s, kKindPrompts[a.kind - 1][i], a.kind_answers[i]);
  if (failed()) return;
  AnswerField(s, "Where can you Be reach At? <Number & Location Please>: ", a.contact, true);
}

// The whole request as one string, with no waits between the keys; it assumes that the menu starts
// on item 1.
std::string RequestKeys(const RequestAnswers& a) {
  std::string keys;
  for (int item = 2; item <= a.kind; ++item) keys += kKeyRight;
  keys += kKeyEnter;
  auto field = [&](std::string_view answer) {
    keys += std::string(answer) + std::string(kKeyEnter);
  };
  auto yes_no = [&](bool yes) {
    // Right and then Left for Yes, the same keys AnswerYesNo sends, so the result does not depend
    // on waiting for the screen.
    keys += kKeyRight;
    if (yes) keys += kKeyLeft;
    keys += kKeyEnter;
  };
  field(a.alias);
  field(a.acronym);
  yes_no(a.for_board);
  for (int i = 0; a.for_board && i < 5; ++i) field(a.board[i]);
  yes_no(a.will_pay);
  if (a.will_pay) field(a.amount);
  yes_no(a.for_group);
  for (int i = 0; a.for_group && i < 2; ++i) field(a.group[i]);
  field(a.artist);
  for (int i = 0; i < 2; ++i) field(a.kind_answers[i]);
  field(a.contact);
  return keys;
}

// Both ends are included, and a range whose `last` is below `first` checks nothing, as for an
// empty text.
void ExpectForeground(const PtySession& s, int row, int first, int last, int colour) {
  for (int c = first; c <= last; ++c) {
    // A blank shows no foreground, so its colour is not held to anything.
    if (PtyCellChar(s, row, c) == U' ') continue;
    EXPECT_EQ(PtyForeground(s, row, c), colour) << "row " << row << " column " << c;
  }
}

void ExpectTerminalRestored(const PtySession& s) {
  EXPECT_TRUE(s.cursor_visible) << "the terminal's cursor is left hidden";
  EXPECT_FALSE(s.alt_screen);
  termios t{};
  ASSERT_TRUE(PtyTermios(s, t));
  // Compares all three flags at once: line input, echo and signal keys must each be on again, or
  // the shell that follows would not work as before.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(ICANON | ECHO | ISIG))
      << std::hex << t.c_lflag;
  // Without ICRNL, the CR that Enter sends would not end a line; without OPOST and ONLCR, each new
  // line would start below the end of the last one.
  EXPECT_TRUE(t.c_iflag & ICRNL);
  EXPECT_EQ(t.c_oflag & (OPOST | ONLCR), tcflag_t(OPOST | ONLCR));
}
