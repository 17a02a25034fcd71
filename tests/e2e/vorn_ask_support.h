// What the end-to-end tests of vorn-ask share: starting the binary in a
// pseudo-terminal in a temporary directory, finding the menu, the request
// file a set of answers must give, and a check of any request file's layout.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.h"
#include "support/temp_dir.h"

// How the terminal around the program is set up.
struct TerminalSetup {
  std::string binary = VORN_ASK_QUICK_BINARY;  // the start-up passed at once
  std::vector<std::string> args;
  std::vector<std::string> env;  // added to TERM=xterm-256color, LANG=C.UTF-8
  bool cp437 = false;            // an ANSI-BBS client, reading raw CP437 bytes
  bool drop_root = false;
  int lines_above = 0;  // shell output above the command line
};

// A shell's screen before the program starts: a prompt and the command
// (below `lines_above` lines of earlier output), so that the start-up text
// has somewhere else than the top-left to begin.
inline constexpr std::string_view kShellCommand = "bbs:~$ vorn-ask";

// Starts vorn-ask in `dir`.
bool StartVornAsk(PtySession& s, const TempDir& dir, const TerminalSetup& setup = {});

// Where the four menu items begin; `horizontal` tells which layout came up.
struct MenuLayout {
  bool horizontal = false;
  int column[4] = {};
  int row[4] = {};
};

inline constexpr std::string_view kPlainLabels[4] = {"Ansi", "Loader", "Vga", "Quit"};
inline constexpr std::string_view kHighlightedLabels[4] = {"4n$1", "£0åD3R", "vGA", "Qúï┼"};

// The text of item `item` (1..4) with its markers, as the highlight shows it.
std::string HighlightedItem(int item);

// Waits for the menu screen with item 1 highlighted; false when it never
// comes. Fills `layout`.
bool WaitForMenu(PtySession& s, MenuLayout& layout);
// Both: the program started in `dir` and at its menu.
bool StartAtMenu(PtySession& s, const TempDir& dir, MenuLayout& layout,
                 const TerminalSetup& setup = {});

// True when item `item` is drawn highlighted at its place.
bool ItemHighlighted(const PtySession& s, const MenuLayout& layout, int item);

// The row without its trailing blanks.
std::string Trimmed(std::string row);

// UTF-8 text as the CP437 bytes the program stores; glyphs outside code
// page 437 are dropped, as the terminal host drops them.
std::string ToCp437(std::string_view utf8);

// Every answer of one request, as typed (UTF-8).
struct RequestAnswers {
  int kind = 2;  // 1 ANSi, 2 Loader, 3 VGA Screen
  std::string alias, acronym;
  bool for_board = false;
  std::string board[5];
  bool will_pay = false;
  std::string amount;
  bool for_group = false;
  std::string group[2];
  std::string artist;
  std::string kind_answers[2];
  std::string contact;
};

// The visible prompts of the two questions of each kind (1..3).
inline constexpr std::string_view kKindPrompts[3][2] = {
    {"Logo or Long ANSi: ", "How Long Preferably: "},
    {"Would you like music in it: ", "Who would you like to write it: "},
    {"Logo or Picture: ", "Style of Picture: "},
};
inline constexpr std::string_view kKindMessages[3] = {"I want an ANSi!", "I want a Loader!",
                                                      "I want uh perdy picture!"};

// The number of cells a UTF-8 text takes.
int Cells(std::string_view utf8);

// From the menu with item 1 highlighted: moves to kind `kind` with Right,
// presses Enter and waits for the status row's message.
bool ChooseKind(PtySession& s, const MenuLayout& layout, int kind);

// Waits for `prompt` on the question row and its empty field, then types
// `answer` one key at a time (each shown by the field's redraw before the
// next) and presses Enter. A field without `spinner` must show the cursor
// in its first cell. Reports through gtest.
void AnswerField(PtySession& s, std::string_view prompt, std::string_view answer,
                 bool spinner = false);

// Waits for a yes/no question and its selector at `column`, then chooses:
// Yes by Right, Left, Enter; No by Right, Enter. Checks the selected word's
// background (`selected_background`) after each move.
void AnswerYesNo(PtySession& s, std::string_view question, int column, int selected_background,
                 bool yes);

// From the menu: a Loader request with alias "abc", acronym "ab" and Yes to
// the board question, up to the board name field. Reports through gtest.
void AnswerUpToTheBoardName(PtySession& s, const MenuLayout& layout);

// Every question of the interview, answered as a user would.
void AnswerInterview(PtySession& s, const RequestAnswers& a);

// The keys of a whole request typed at once, from the menu with item 1
// highlighted: the kind, then every answer, as AnswerInterview types them.
std::string RequestKeys(const RequestAnswers& a);

// Every visible character of columns first..last of a row has foreground
// `colour` (a blank shows no foreground, so the terminal may draw it in any).
void ExpectForeground(const PtySession& s, int row, int first, int last, int colour);

// After the program ended: the terminal as a shell needs it, with its
// cursor shown, the normal screen, and the line settings of a fresh pty
// (canonical input, echo, signals, CR to NL, output processing).
void ExpectTerminalRestored(const PtySession& s);

// How the program ended and what the screen shows, for failure messages.
std::string Shown(const PtySession& s);

// The request file's name on disk (its CP437 name spelled in UTF-8, as the
// platform spells file names) and its bytes, for these answers.
std::string ExpectedFileName(const RequestAnswers& a);
std::string ExpectedRequestFile(const RequestAnswers& a);

// Empty when `bytes` has the request file's layout (20 to 29 CR LF lines,
// every fixed line in its place, answers no longer than their fields);
// otherwise what is wrong, with the line number.
std::string RequestLayoutProblem(std::string_view bytes);

// Empty when `name` (CP437) is a request file name: two prefix characters, each
// above 32 and none of \ / :, then "-Vorn.req".
std::string RequestNameProblem(std::string_view name);

// Empty when the raw output holds no control code that content could have
// caused: outside well-formed escape sequences the only controls are CR, LF
// and BS, the host's own cursor moves (typed content is never 8, 10 or 13: a
// field takes 8 and 13 as keys and drops 10), and no DEL. With `utf8`, the text
// must also be valid UTF-8 without C1 controls; otherwise every byte from
// 128 up is a CP437 glyph.
std::string OutputStreamProblem(std::string_view transcript, bool utf8);
