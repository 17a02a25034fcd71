// `make run` as a new user meets it, in a terminal: a fresh build says a line
// or so of what it does, a built tree says nothing before the program's first
// screen, a program that fails makes `make run` fail, and a compile error
// still shows the compiler's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/pty_session.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFirstScreen = "This program requires";
// A build from nothing on a loaded two-core machine.
constexpr int kBuildTimeoutMs = 20 * 60 * 1000;

// Runs `make run` in `source` with its build in `build`, until the program's
// first screen (or the end); the session is left for the caller to read.
void MakeRun(PtySession& s, const fs::path& source, const fs::path& build) {
  PtyOptions o;
  o.binary = "/usr/bin/make";
  o.args = {"--no-print-directory", "-C", source.string(), "run", "BUILD=" + build.string()};
  ASSERT_TRUE(PtyStart(s, o));
  PtyWaitUntil(
      s, [&] { return s.transcript.find(kFirstScreen) != std::string::npos; }, kBuildTimeoutMs);
}

// The lines `make run` wrote before the program's first screen.
std::string BeforeTheProgram(const PtySession& s) {
  return s.transcript.substr(0, s.transcript.find(kFirstScreen));
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(MakeRun, FreshBuildSaysALineABuiltTreeNothingAndAFailureItsCode) {
  TempDir dir;
  {
    PtySession s;
    MakeRun(s, VORN_SOURCE_DIR, dir.path / "b");
    ASSERT_NE(s.transcript.find(kFirstScreen), std::string::npos) << s.transcript;
    std::string before = BeforeTheProgram(s);
    EXPECT_LE(Lines(before), 2) << before;
    EXPECT_NE(before.find("building vorn-ask"), std::string::npos) << before;
    EXPECT_EQ(before.find("Entering directory"), std::string::npos) << before;
  }
  PtySession s;
  MakeRun(s, VORN_SOURCE_DIR, dir.path / "b");
  ASSERT_NE(s.transcript.find(kFirstScreen), std::string::npos) << s.transcript;
  std::string before = BeforeTheProgram(s);
  EXPECT_EQ(Lines(before), 0) << before;
  EXPECT_EQ(before.find_first_not_of("\r"), before.find('\x1b')) << "only the program's own bytes";

  // A program that fails fails `make run`, which names its exit code: here
  // a window too small with keys from elsewhere, exit 1.
  PtySession failing;
  PtyOptions o;
  o.binary = "/usr/bin/make";
  o.args = {"--no-print-directory", "-C", VORN_SOURCE_DIR, "run",
            "BUILD=" + (dir.path / "b").string()};
  o.rows = 24;
  o.stdin_file = "/dev/null";
  ASSERT_TRUE(PtyStart(failing, o));
  ASSERT_TRUE(PtyWaitExit(failing, kBuildTimeoutMs)) << failing.transcript;
  EXPECT_NE(failing.exit_code, 0) << failing.transcript;
  EXPECT_NE(failing.transcript.find("needs a terminal of at least 80x25"), std::string::npos)
      << failing.transcript;
  EXPECT_NE(failing.transcript.find("Error 1"), std::string::npos) << failing.transcript;
}

TEST(MakeRun, ACompileErrorShowsTheCompilersMessage) {
  TempDir dir;
  fs::path source = dir.path / "source";
  fs::create_directory(source);
  for (const char* part :
       {"CMakeLists.txt", "Makefile", "cmake", "src", "tools", "tests", "bench", "man", "web"}) {
    fs::path from = fs::path(VORN_SOURCE_DIR) / part;
    if (fs::exists(from)) fs::copy(from, source / part, fs::copy_options::recursive);
  }
  fs::remove_all(source / "web" / "node_modules");
  std::ofstream(source / "src" / "request" / "menu.cpp", std::ios::app) << "\nint broken = ;\n";

  PtySession s;
  MakeRun(s, source, dir.path / "b");
  ASSERT_TRUE(PtyWaitExit(s, kBuildTimeoutMs));
  EXPECT_NE(s.exit_code, 0);
  EXPECT_EQ(s.transcript.find(kFirstScreen), std::string::npos) << "the program never starts";
  EXPECT_NE(s.transcript.find("menu.cpp"), std::string::npos) << s.transcript;
  EXPECT_NE(s.transcript.find("error"), std::string::npos) << s.transcript;
  EXPECT_NE(s.transcript.find("make run: the build failed"), std::string::npos) << s.transcript;
}

}  // namespace
