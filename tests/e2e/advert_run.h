// advert as built, run from a shell line with its output kept, in a fresh
// working directory; and ffmpeg's tools run the same way.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/temp_dir.h"

// The recorder's name of frame n.
inline std::string FrameName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d.png", n);
  return name;
}

struct CommandResult {
  int code = -1;
  std::string out, err;
};

struct AdvertRun : ::testing::Test {
  TempWorkDir work;
  std::filesystem::path dir = work.path;

  // `command` runs under sh with stdin from /dev/null.
  CommandResult Run(const std::string& command) {
    std::string line =
        command + " >" + (dir / ".out").string() + " 2>" + (dir / ".err").string() + " </dev/null";
    int status = std::system(line.c_str());
    CommandResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = work.Read(".out");
    r.err = work.Read(".err");
    std::filesystem::remove(dir / ".out");
    std::filesystem::remove(dir / ".err");
    return r;
  }
  CommandResult Advert(const std::string& args) {
    return Run(std::string(ADVERT_BINARY) + " " + args);
  }

  // advert in a pseudo-terminal, in this directory.
  PtyOptions InPty(std::vector<std::string> args) {
    PtyOptions o;
    o.binary = ADVERT_BINARY;
    o.args = std::move(args);
    o.cwd = dir.string();
    return o;
  }

  // Ctrl-C typed at the terminal, or SIGTERM; the run must end with 255.
  static void Interrupt(PtySession& s, bool ctrl_c) {
    if (ctrl_c)
      PtySend(s, "\x03");
    else
      kill(s.pid, SIGTERM);
    ASSERT_TRUE(PtyWaitExit(s));
    EXPECT_EQ(s.exit_code, 255) << PtyDescribeEnd(s);
  }

  std::string Frame(const std::string& folder, int n) {
    return (dir / folder / FrameName(n)).string();
  }
};

// The frames after the key: the zoom's 101 steps, the credit line's 919
// scroller frames and the 60 fade steps.
inline constexpr int kFramesAfterKey = 101 + 919 + 60;
