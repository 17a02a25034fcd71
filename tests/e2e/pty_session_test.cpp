// The harness itself, against the shell: what it reads back must be what a
// terminal shows, or the end-to-end tests prove nothing.
#include "e2e/pty_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Strips spaces at the end only, so a blank row becomes "" and text keeps its indentation.
std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// Runs `script` through `/bin/sh -c`. It returns void because ASSERT_TRUE can only be used in a
// function that does.
void StartShell(PtySession& s, const std::string& script, bool drop_root = false,
                bool cp437 = false, const std::string& preamble = "") {
  PtyOptions o;
  o.preamble = preamble;
  o.binary = "/bin/sh";
  o.args = {"-c", script};
  o.cwd = "/";
  o.drop_root = drop_root;
  o.cp437_terminal = cp437;
  ASSERT_TRUE(PtyStart(s, o));
}

struct ColourCase {
  const char* sgr;
  int foreground;
  int background;
};

TEST(PtySession, ReadsColoursBackAsDosIndices) {
  // SGR numbers red 1 and blue 4, DOS the other way round, so "31" gives 4 and "34" gives 1. Bold
  // adds 8, as "1;30" shows, and -1 is expected where no colour is set or, as for 1,2,3, an RGB
  // value is no DOS colour. In "7;31;42" reverse video swaps red on green into foreground 2,
  // background 4.
  const ColourCase cases[] = {
      {"31", 4, -1},
      {"34", 1, -1},
      {"33", 6, -1},
      {"36", 3, -1},
      {"93", 14, -1},
      {"1;30", 8, -1},
      {"38;5;13", 13, -1},
      {"38;2;170;85;0", 6, -1},
      {"38;2;85;85;255", 9, -1},
      {"38;2;1;2;3", -1, -1},
      {"37;44", 7, 1},
      {"7;31;42", 2, 4},
      {"0", -1, -1},
      {"48;2;170;0;170", -1, 5},
  };
  std::string script = "printf '\\033[H";
  // The reset keeps one case's colours out of the next, and the line end puts case n at row n,
  // column 1, where the loop below looks for it.
  for (const ColourCase& c : cases) script += std::string("\\033[") + c.sgr + "mX\\033[0m\\r\\n";
  script += "done'; sleep 30";
  PtySession s;
  StartShell(s, script);
  ASSERT_TRUE(PtyWaitForText(s, "done"));
  int row = 1;
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.sgr);
    EXPECT_EQ(PtyCellChar(s, row, 1), U'X');
    EXPECT_EQ(PtyForeground(s, row, 1), c.foreground);
    EXPECT_EQ(PtyBackground(s, row, 1), c.background);
    ++row;
  }
}

TEST(PtySession, FollowsTheCursorVisibility) {
  PtySession s;
  // `read x` holds the shell between the two states, so the hidden cursor can be checked before
  // Enter lets the script show it again.
  StartShell(s, "printf '\\033[?25lhidden'; read x; printf '\\033[?25hshown'; sleep 30");
  ASSERT_TRUE(PtyWaitForText(s, "hidden"));
  EXPECT_FALSE(s.cursor_visible);
  PtySend(s, "\r");
  ASSERT_TRUE(PtyWaitForText(s, "shown"));
  EXPECT_TRUE(s.cursor_visible);
}

TEST(PtySession, TellsWhereTheCursorStands) {
  PtySession s;
  StartShell(s, "printf '\\033[7;9Hhere'; sleep 30");
  ASSERT_TRUE(PtyWaitForTextAt(s, 7, 9, "here"));
  int row = 0, column = 0;
  PtyCursor(s, row, column);
  EXPECT_EQ(row, 7);
  // "here" starts in column 9 and is four cells wide, so the cursor rests at 9 + 4 = 13.
  EXPECT_EQ(column, 13);
}

TEST(PtySession, DeliversKeysAndTheExitCode) {
  PtySession s;
  StartShell(s, "read line; printf '\\033[5;3Hgot:%s' \"$line\"; exit 7");
  PtySend(s, "abc\r");
  // The terminal may echo the typed "abc" as well, so the answer is looked for at its own
  // position.
  ASSERT_TRUE(PtyWaitForTextAt(s, 5, 3, "got:abc"));
  ASSERT_TRUE(PtyWaitExit(s));
  EXPECT_EQ(s.exit_code, 7);
  EXPECT_EQ(s.term_signal, 0);
  EXPECT_NE(s.transcript.find("got:abc"), std::string::npos);
}

TEST(PtySession, ReportsADeathBySignal) {
  PtySession s;
  // `$$` is the shell's own process, so the session's child itself dies by the signal instead of
  // reporting an exit code for a command it ran.
  StartShell(s, "kill -SEGV $$");
  ASSERT_TRUE(PtyWaitExit(s));
  EXPECT_EQ(s.term_signal, SIGSEGV);
  EXPECT_EQ(PtyDescribeEnd(s), "signal 11");
}

TEST(PtySession, HangingUpSendsSigHup) {
  PtySession s;
  // `exec` puts sleep in the shell's place, so the process the session waits for is the one that
  // SIGHUP ends.
  StartShell(s, "printf ready; exec sleep 60");
  ASSERT_TRUE(PtyWaitForText(s, "ready"));
  PtyHangUp(s);
  ASSERT_TRUE(PtyWaitExit(s));
  EXPECT_EQ(s.term_signal, SIGHUP);
}

TEST(PtySession, CloseKillsAChildThatStillRuns) {
  // Kept outside the block because the process is looked up after the session's destructor has
  // run.
  pid_t pid = 0;
  {
    PtySession s;
    StartShell(s, "printf ready; exec sleep 60");
    ASSERT_TRUE(PtyWaitForText(s, "ready"));
    pid = s.pid;
  }
  EXPECT_NE(kill(pid, 0), 0);  // reaped, so not even a zombie is left
}

TEST(PtySession, DropsRootInTheChild) {
  PtySession s;
  StartShell(s, "printf 'uid=%s.' \"$(id -u)\"", /*drop_root=*/true);
  ASSERT_TRUE(PtyWaitExit(s));
  // Only root can change to 65534; for another user the id stays as it is. The closing dot stops
  // uid=100 from matching uid=1000.
  std::string expected = getuid() == 0 ? "uid=65534." : "uid=" + std::to_string(getuid()) + ".";
  EXPECT_NE(PtyRowText(s, 1).find(expected), std::string::npos) << PtyRowText(s, 1);
}

TEST(PtySession, ShowsHighBytesAsCp437OnAnAnsiBbsTerminal) {
  PtySession cp437;
  StartShell(cp437, "printf '\\260\\261\\262\\333 \\234'", false, /*cp437=*/true);
  ASSERT_TRUE(PtyWaitExit(cp437));
  EXPECT_TRUE(PtyRowText(cp437, 1).starts_with("░▒▓█ £"));
  PtySession utf8;
  StartShell(utf8, "printf '\\342\\226\\221x'");
  ASSERT_TRUE(PtyWaitExit(utf8));
  EXPECT_TRUE(PtyRowText(utf8, 1).starts_with("░x"));
}

TEST(PtySession, AnswersCursorPositionQueries) {
  PtySession s;
  // Raw mode without echo comes first, so the reply reaches dd without an Enter and isn't drawn.
  // ESC [3;5R is six bytes, hence count=6, and `${r#?}` drops the ESC so that the rest can be
  // printed as text.
  StartShell(s,
             "stty raw -echo; printf '\\033[3;5H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); "
             "printf '\\033[10;1H<%s>' \"${r#?}\"");
  ASSERT_TRUE(PtyWaitForTextAt(s, 10, 1, "<[3;5R>"));
}

TEST(PtySession, SeesTheLineSettingsTheChildLeft) {
  PtySession s;
  StartShell(s, "printf ready; read x; stty raw -echo; printf set; exec sleep 60");
  ASSERT_TRUE(PtyWaitForText(s, "ready"));
  termios before{};
  ASSERT_TRUE(PtyTermios(s, before));
  EXPECT_TRUE(before.c_lflag & ICANON);
  EXPECT_TRUE(before.c_lflag & ECHO);
  PtySend(s, "\r");
  // "set" is printed after stty has finished, so seeing it means the new settings are in force.
  ASSERT_TRUE(PtyWaitForText(s, "set"));
  termios after{};
  ASSERT_TRUE(PtyTermios(s, after));
  EXPECT_FALSE(after.c_lflag & ICANON);
  EXPECT_FALSE(after.c_lflag & ECHO);
}

TEST(PtySession, ReplaysEveryStateOfARowAfterThePreamble) {
  PtySession s;
  StartShell(s, "printf ab; printf '\\rX'", false, false, "$ run\r\n");
  ASSERT_TRUE(PtyWaitExit(s));
  EXPECT_EQ(Trimmed(PtyRowText(s, 1)), "$ run");
  std::vector<std::string> states;
  for (const std::string& row : PtyRowHistory(s, 2)) states.push_back(Trimmed(row));
  // The preamble's line end moves the output to row 2. The carriage return changes no cell and so
  // adds no state; the X then overwrites the a.
  EXPECT_EQ(states, (std::vector<std::string>{"", "a", "ab", "Xb"}));
}

}  // namespace
