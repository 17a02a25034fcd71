// vorn-ask's command line, as a user types it: every option, every
// contradiction, and the exit code of each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/vorn_ask_support.h"

namespace {

// The code stays -1 when the fork or the wait fails or the program dies from a signal, so a crash
// matches none of the exit codes the tests expect.
struct Result {
  int code = -1;
  std::string out, err;
};

// Runs vorn-ask with `args`, standard input from /dev/null, in `dir`;
// standard output to `stdout_path` when given (its `out` then stays empty).
Result RunVornAsk(const TempDir& dir, const std::vector<std::string>& args,
                  const char* stdout_path = nullptr) {
  std::string out = stdout_path ? stdout_path : (dir.path / ".out").string();
  std::string err = (dir.path / ".err").string();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    // Created in the test's own directory unless `stdout_path` leads elsewhere, so `.out` and
    // `.err` are the two files the command-line test counts afterwards.
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 120, like 121 below, is a code no test expects, so a child that could not be set up is not
    // taken for an answer of vorn-ask. `_exit` leaves without running the test program's exit
    // handlers or flushing its copied buffers a second time.
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
    // The pointers borrow the strings of `args`, which outlive the call in the child. execv needs
    // the list closed by a null pointer and returns only when it fails.
    std::vector<char*> argv{const_cast<char*>(VORN_ASK_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(121);
  }
  int status = 0;
  Result r;
  // The conditions run from left to right: without a child there is nothing to wait for, and the
  // status holds an exit code only after a normal exit.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
  r.out = stdout_path ? "" : dir.Read(".out");
  r.err = dir.Read(".err");
  return r;
}

// A final newline adds no empty line: "a\n" and "a" both give one line, and empty text gives none.
// That lets a refusal be checked as exactly one line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

enum class Answer { Help, Version, Refusal };

// `named` is read for refusals alone; the help and version cases leave it empty.
struct OptionCase {
  std::vector<std::string> args;
  Answer answer;
  std::vector<std::string> named;  // words a refusal must name
};

// googletest finds this by its name and argument type, and prints the command line of a failing
// case instead of the raw bytes of the struct.
void PrintTo(const OptionCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << ' ';
}

class CommandLine : public testing::TestWithParam<OptionCase> {};

TEST_P(CommandLine, AnswersWithTheRightTextAndExitCode) {
  const OptionCase& c = GetParam();
  TempDir dir;
  Result r = RunVornAsk(dir, c.args);
  switch (c.answer) {
    case Answer::Help:
      EXPECT_EQ(r.code, 0);
      EXPECT_TRUE(r.out.starts_with("usage: vorn-ask ")) << r.out;
      EXPECT_EQ(r.err, "");
      break;
    case Answer::Version:
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.out, std::string("vorn-ask ") + VORN_VERSION + "\n");
      EXPECT_EQ(r.err, "");
      break;
    case Answer::Refusal:
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.out, "");
      // Stops here when the count is wrong and prints the whole message, since the checks after it
      // assume one line.
      ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
      EXPECT_TRUE(r.err.starts_with("vorn-ask: ")) << r.err;
      // Each word is looked for by itself, so their order in the message does not matter and both
      // orders of a contradiction can share one list.
      for (const std::string& word : c.named)
        EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
      break;
  }
  // The two are `.out` and `.err` from RunVornAsk; a third would be something the program left
  // behind.
  EXPECT_TRUE(dir.Files().size() == 2) << "only the captured output in the directory";
}

// The quotes in words such as '--utf' matter: without them the word would also be found inside
// "--utf8". Several cases pair --help with a mistake and still expect a refusal, so help must not
// win before the whole line is read. The numbers sit on the edges: 2147483648 is one above the
// largest allowed value, and 99999999999999999999 does not fit in 64 bits either, yet must be
// called too large rather than wrap round.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(
        OptionCase{{"-h"}, Answer::Help, {}}, OptionCase{{"--help"}, Answer::Help, {}},
        OptionCase{{"--utf8", "--help"}, Answer::Help, {}}, OptionCase{{"-V"}, Answer::Version, {}},
        OptionCase{{"--version"}, Answer::Version, {}},
        OptionCase{{"--cp437", "-V"}, Answer::Version, {}},
        OptionCase{{"--utf8", "--cp437"}, Answer::Refusal, {"--utf8", "--cp437"}},
        OptionCase{{"--cp437", "--utf8"}, Answer::Refusal, {"--utf8", "--cp437"}},
        OptionCase{{"--utf8", "--cp437", "--help"}, Answer::Refusal, {"--utf8", "--cp437"}},
        OptionCase{{"--colour"}, Answer::Refusal, {"'--colour'"}},
        OptionCase{{"-x"}, Answer::Refusal, {"'-x'"}}, OptionCase{{"-"}, Answer::Refusal, {"'-'"}},
        OptionCase{{"--utf"}, Answer::Refusal, {"'--utf'"}},
        OptionCase{{"--utf8=yes"}, Answer::Refusal, {"--utf8"}},
        OptionCase{{"extra"}, Answer::Refusal, {"'extra'"}},
        OptionCase{{"--help", "--nope"}, Answer::Refusal, {"'--nope'"}},
        OptionCase{{"--telnet", "--no-telnet"}, Answer::Refusal, {"--telnet", "--no-telnet"}},
        OptionCase{{"-D"}, Answer::Refusal, {"--dropfile", "PATH"}},
        OptionCase{{"--socket", "x"}, Answer::Refusal, {"--socket", "'x'"}},
        OptionCase{{"--socket", "-1"}, Answer::Refusal, {"--socket '-1': too small, at least 0"}},
        OptionCase{{"--socket", "-0"}, Answer::Refusal, {"--socket '-0': not a whole number"}},
        OptionCase{{"--socket", "2147483648"},
                   Answer::Refusal,
                   {"--socket '2147483648': too large, at most 2147483647"}},
        OptionCase{
            {"--time-left", "0"}, Answer::Refusal, {"--time-left '0': too small, at least 1"}},
        OptionCase{{"--time-left", "2147483648"},
                   Answer::Refusal,
                   {"--time-left '2147483648': too large, at most 2147483647"}},
        OptionCase{{"--time-left=99999999999999999999"},
                   Answer::Refusal,
                   {"--time-left '99999999999999999999': too large, at most 2147483647"}},
        OptionCase{{"--idle", "5m"}, Answer::Refusal, {"--idle '5m': not a whole number"}},
        OptionCase{{"--idle", "+5"}, Answer::Refusal, {"--idle '+5': not a whole number"}},
        OptionCase{{"--idle", " 5"}, Answer::Refusal, {"--idle ' 5': not a whole number"}},
        OptionCase{{"--idle=5 "}, Answer::Refusal, {"--idle '5 ': not a whole number"}},
        OptionCase{
            {"--no-telnet"}, Answer::Refusal, {"--no-telnet goes with --socket or --dropfile"}},
        OptionCase{{"--no-telnet", "--time-left", "5"}, Answer::Refusal, {"--no-telnet goes with"}},
        OptionCase{{"--idle", "5", "--idle", "6"}, Answer::Refusal, {"--idle is given twice"}},
        OptionCase{{"--utf8", "--utf8"}, Answer::Refusal, {"--utf8 is given twice"}}));

// Every option of the program, as --help spells it.
constexpr const char* kEveryOption[] = {
    "--utf8",     "--cp437",      "-D, --dropfile PATH", "--socket FD",
    "--telnet",   "--no-telnet",  "--time-left MINUTES", "--idle SECONDS",
    "-h, --help", "-V, --version"};

// The list of options is kept by hand above, so a new option needs its entry there to be checked.
// One without an entry goes unnoticed.
TEST(Help, GivesEveryOptionOneLineAndTheExitCodes) {
  TempDir dir;
  Result r = RunVornAsk(dir, {"--help"});
  ASSERT_EQ(r.code, 0);
  std::vector<std::string> lines = Lines(r.out);
  for (const char* option : kEveryOption) {
    int found = 0;
    for (const std::string& line : lines) {
      // The blank after the name keeps an option from matching a longer one that begins with the
      // same letters.
      if (!line.starts_with(std::string("  ") + option + " ")) continue;
      ++found;
      EXPECT_GT(line.find_first_not_of(' ', 2 + std::string(option).size()),
                2 + std::string(option).size())
          << "no text after " << option;
    }
    // Zero means the option is missing from the help, two that it is explained twice.
    EXPECT_EQ(found, 1) << option << " in\n" << r.out;
  }
  // 79 characters leave the last column of an 80-column terminal free, so no line wraps.
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
  size_t codes = r.out.find("Exit codes:");
  ASSERT_NE(codes, std::string::npos) << r.out;
  // The search starts at the heading, so numbers in the option texts above do not count. The
  // blanks on both sides keep " 2 " from being found in " 255 ".
  for (const char* code : {" 0 ", " 1 ", " 2 ", " 255 "})
    EXPECT_NE(r.out.find(code, codes), std::string::npos)
        << "exit code" << code << " not explained";
  // The usage line offers the two character sets as one choice.
  EXPECT_NE(lines[0].find("[--utf8 | --cp437]"), std::string::npos) << lines[0];
}

// A full disk under the help or the version: said, and not a success.
TEST(Help, ThatCannotBeWrittenIsAnError) {
  // /dev/full opens normally and fails each write with "no space left", so the program learns of
  // the loss only by checking its output.
  for (const char* option : {"--help", "--version"}) {
    TempDir dir;
    Result r = RunVornAsk(dir, {option}, "/dev/full");
    EXPECT_EQ(r.code, 1) << option;
    EXPECT_TRUE(r.err.starts_with("vorn-ask: ") && Lines(r.err).size() == 1)
        << option << ": " << r.err;
  }
}

}  // namespace
