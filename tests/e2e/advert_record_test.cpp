// advert as built, recorded headless: what its displayed frames show, and its
// command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/advert_run.h"
#include "host/common/png.h"
#include "support/small_tmpfs.h"

namespace fs = std::filesystem;

namespace {

// Palette indices as they stand in the PNG's pixels, not colours.
constexpr uint8_t kLine = 253, kDot = 254;
// The frame at which the loop ends when no --key-at is given. Tests that pass --key-at take this
// off kFrames and add their own number.
constexpr int kKeyAt = 700;
// The frame loop until the key, the zoom's 101 steps, the transition's 919
// scroller frames and the 60 fade steps, each displayed once.
constexpr int kFrames = kKeyAt + kFramesAfterKey;

// Row of the horizontal line and column of the vertical one.
std::pair<int, int> Lines(const PngImage& f) {
  // A row counts as the line when more than 250 of its 320 pixels have the line's value, which
  // leaves room for pixels drawn over it. The vertical line adds just one pixel to a row, so it
  // cannot pass for the horizontal one. The result is -1 where no line is found.
  int row = -1, column = -1;
  for (int r = 50; r <= 150 && row < 0; ++r) {
    int n = 0;
    for (int c = 0; c < 320; ++c) n += f.At(c, r) == kLine;
    if (n > 250) row = r;
  }
  // The same search by column, over the 101 rows of the picture band, with more than 80 needed.
  for (int c = 0; c < 320 && column < 0; ++c) {
    int n = 0;
    for (int r = 50; r <= 150; ++r) n += f.At(c, r) == kLine;
    if (n > 80) column = c;
  }
  return {row, column};
}

TEST_F(AdvertRun, RecordingShowsTheSceneFramesInOrderAndEndsBlack) {
  CommandResult r = Advert("--record " + (dir / "frames").string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  int count = 0;
  for (const auto& e : fs::directory_iterator(dir / "frames")) count += e.is_regular_file();
  EXPECT_EQ(count, kFrames);
  // Frames are numbered from 0, so with the count above this shows that the last of the 1780 is
  // 001779.png.
  EXPECT_TRUE(fs::exists(Frame("frames", kFrames - 1)));

  PngImage first;
  ASSERT_EQ(PngRead(Frame("frames", 0), first), "");
  ASSERT_EQ(first.width, 320);
  ASSERT_EQ(first.height, 200);
  EXPECT_EQ(Lines(first), std::pair(50, 1));
  // The picture's black and its blue, the lines black, the scroller violet.
  EXPECT_EQ(first.palette[75], (std::array<uint8_t, 3>{0, 0, 81}));
  EXPECT_EQ(first.palette[kLine], (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(first.palette[kDot], (std::array<uint8_t, 3>{162, 0, 162}));

  PngImage later;
  ASSERT_EQ(PngRead(Frame("frames", 99), later), "");
  // Frame 99 is 99 moves after the first: the horizontal line has gone down one row a frame, 50 +
  // 99 = 149, and the vertical one two columns a frame, 1 + 2 * 99 = 199.
  EXPECT_EQ(Lines(later), std::pair(149, 199));
  // Outside the lines and the dots the band holds the picture: mostly its
  // dark blue 75, nothing of the effect colours.
  int blue = 0, effects = 0;
  for (int y = 50; y <= 150; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t v = later.At(x, y);
      blue += v == 75;
      // Values from 240 up are kept for stars, logos, lines, dots and sky, so any of them here
      // besides the two excluded would mean an effect had spilled into the picture.
      effects += v >= 240 && v != kLine && v != kDot;
    }
  EXPECT_GT(blue, 3000);
  EXPECT_EQ(effects, 0);
  // The four logos, in the logo greys, in their corners.
  const int corners[4][2] = {{2, 2}, {300, 2}, {2, 193}, {300, 193}};
  for (const auto& c : corners) {
    // Each logo's box is 20 by 6, 120 pixels, and more than 20 of them must be grey. The exact
    // shape is not checked here.
    int greys = 0;
    for (int y = c[1]; y < c[1] + 6; ++y)
      for (int x = c[0]; x < c[0] + 20; ++x)
        greys += later.At(x, y) >= 242 && later.At(x, y) <= 249;
    EXPECT_GT(greys, 20) << c[0] << "," << c[1];
  }

  PngImage last;
  ASSERT_EQ(PngRead(Frame("frames", kFrames - 1), last), "");
  // The fade works on the palette, so all 256 entries must be black in the last frame, whatever
  // the pixels hold.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(last.palette[i], (std::array<uint8_t, 3>{})) << i;
  PngImage before_fade;
  // The 60 fade steps are the last 60 frames, 1720 to 1779. Frame 1719 is the one just before them
  // and must still have the full colours.
  ASSERT_EQ(PngRead(Frame("frames", kFrames - 61), before_fade), "");
  EXPECT_EQ(before_fade.palette[75], (std::array<uint8_t, 3>{0, 0, 81}));
}

TEST_F(AdvertRun, KeyAtChoosesWhenTheLoopEnds) {
  CommandResult r = Advert("--record " + (dir / "frames").string() + " --key-at 10");
  ASSERT_EQ(r.code, 0) << r.err;
  // Ten loop frames and the 1080 after the key make 1090, so 001089.png is the last and 001090.png
  // must not exist.
  EXPECT_TRUE(fs::exists(Frame("frames", kFrames - kKeyAt + 10 - 1)));
  EXPECT_FALSE(fs::exists(Frame("frames", kFrames - kKeyAt + 10)));
}

// The loop shows its first frame before it looks for a key.
TEST_F(AdvertRun, KeyAtZeroEndsTheLoopAfterItsFirstFrame) {
  CommandResult r = Advert("--record frames --key-at 0");
  ASSERT_EQ(r.code, 0) << r.err;
  // One loop frame and the 1080 after the key make 1081, numbered 0 to 1080. The index is
  // kFramesAfterKey itself, with no 1 taken off.
  EXPECT_TRUE(fs::exists(Frame("frames", kFramesAfterKey)));
  EXPECT_FALSE(fs::exists(Frame("frames", kFramesAfterKey + 1)));
}

// One command line and what it must lead to. The args pass through sh, so quotes in them work as
// in a shell: ' 5' arrives as one argument with a leading space. The code also decides which
// stream must stay empty: stderr for 0, stdout for the rest.
struct OptionCase {
  const char* args;
  int code;
  const char* out_has;
  const char* err_has;
};

TEST_F(AdvertRun, CommandLine) {
  const OptionCase cases[] = {
      {"--help", 0, "--record DIR", ""},
      {"-h", 0, "--record DIR", ""},
      {"--version", 0, "advert " VORN_VERSION "\n", ""},
      {"-V", 0, "advert " VORN_VERSION "\n", ""},
      {"--bogus", 2, "", "unknown option '--bogus'"},
      {"-x", 2, "", "unknown option '-x'"},
      {"--record", 2, "", "--record needs DIR"},
      {"--video", 2, "", "--video needs FILE"},
      {"--record ''", 2, "", "--record needs DIR, not an empty one"},
      {"--fullscreen=yes", 2, "", "--fullscreen takes no value"},
      {"--record x --key-at", 2, "", "--key-at needs FRAME"},
      {"--key-at 5", 2, "", "--key-at goes with --record or --video"},
      {"--record x --key-at soon", 2, "", "--key-at 'soon': not a whole number"},
      {"--record x --key-at 65536", 2, "", "--key-at '65536': too large, at most 65535"},
      {"--record x --key-at 99999999999", 2, "",
       "--key-at '99999999999': too large, at most 65535"},
      {"--record x --key-at -1", 2, "", "--key-at '-1': too small, at least 0"},
      {"--record x --key-at 1e3", 2, "", "--key-at '1e3': not a whole number"},
      {"--record x --key-at +5", 2, "", "--key-at '+5': not a whole number"},
      {"--record x --key-at ' 5'", 2, "", "--key-at ' 5': not a whole number"},
      {"--video x.avi", 2, "", "--video makes .mp4, .mkv or .gif files, not x.avi"},
      {"--video x", 2, "", "--video makes .mp4, .mkv or .gif files, not x"},
      {"--video .mp4", 2, "", "not .mp4"},
      {"--record x --video x.mp4", 2, "", "--record and --video contradict each other"},
      {"--video x.mp4 --fullscreen", 2, "", "--video and --fullscreen contradict each other"},
      {"--fullscreen --record x", 2, "", "--fullscreen and --record contradict each other"},
      {"--record=x --video=x.gif", 2, "", "--record and --video contradict each other"},
      {"--record a --record b", 2, "", "--record is given twice"},
      {"--record d --key-at 1 --key-at 2", 2, "", "--key-at is given twice"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.args);
    CommandResult r = Advert(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    if (c.code == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "");
      // rfind with position 0 can match only at the start, so this asks that the message begins
      // with the program's name.
      EXPECT_EQ(r.err.rfind("advert: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
    // Most of the refused lines name x as their folder, so a folder made before the options were
    // fully checked would show up here.
    EXPECT_FALSE(fs::exists(dir / "x")) << "a refused command line makes nothing";
  }
}

TEST_F(AdvertRun, HelpGivesEveryOptionALineAndTheExitCodes) {
  CommandResult r = Advert("--help");
  ASSERT_EQ(r.code, 0);
  // The line break and two spaces in front tie an option to the start of its own help line, so a
  // mention in the usage line or in another option's text does not count.
  for (const char* line :
       {"[--fullscreen | --record DIR | --video FILE | --terminal]", "[--key-at FRAME]",
        "\n  --fullscreen ", "\n  --record DIR ", "\n  --video FILE ", "\n  --terminal ",
        "\n  -D, --dropfile PATH ", "\n  --socket FD ", "\n  --telnet ", "\n  --time-left MINUTES ",
        "\n  --idle SECONDS ", "\n  --key-at FRAME ", "\n  -h, --help ", "\n  -V, --version ",
        "0 to 65535", "Exit codes: 0 ", "; 1 ", "2 a wrong command line", "255 Ctrl-C, SIGTERM"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  // Walks the text from one line break to the next; end - start is the line's length without the
  // break, so a line just fits an 80-column terminal with one column to spare.
  for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
}

TEST_F(AdvertRun, RecordingIntoAPlaceThatCannotHoldIt) {
  std::ofstream(dir / "file") << "x";
  fs::create_directories(dir / "used");
  std::ofstream(dir / "used" / "000000.png") << "an earlier run's frame";
  // The folder is a plain file, lies below a plain file, or already holds a frame. All three are
  // failures of the recording, with code 1, and not of the command line, which would give 2.
  const std::pair<const char*, const char*> cases[] = {
      {"file", "Not a directory"},
      {"file/frames", "file/frames"},
      {"used", "holds files already"},
  };
  for (const auto& [folder, reason] : cases) {
    SCOPED_TRACE(folder);
    CommandResult r = Advert(std::string("--record ") + folder + " --key-at 0");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind(std::string("advert: cannot record into ") + folder, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // The refusal must come before anything is written: the old frame keeps its text and no second
  // file appears beside it.
  EXPECT_EQ(work.Read("used/000000.png"), "an earlier run's frame");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "used"), {}), 1);
}

// Every file in `folder` is a whole frame, named in order from 000000.png;
// the number of them.
int WholeFramesIn(const fs::path& folder) {
  // The checks use EXPECT because gtest's ASSERT macros cannot be used in a function that returns
  // a value. It also means that every bad file is reported, not just the first.
  int count = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    PngImage f;
    EXPECT_EQ(PngRead(e.path().string(), f), "") << e.path();
    EXPECT_EQ(f.width * f.height, 64000) << e.path();
    ++count;
  }
  // With three files, for instance, 000002.png has to be there. An empty folder passes and gives
  // 0, so callers that need frames check the count themselves.
  EXPECT_TRUE(count == 0 || fs::exists(folder / FrameName(count - 1)))
      << "frames numbered in order";
  return count;
}

TEST_F(AdvertRun, AFullDiskEndsTheRecordingWithOnlyWholeFrames) {
  // Far too small for the full recording, so the disk fills while frames are being written. Where
  // it cannot be mounted the test is skipped, not failed.
  SmallTmpfs disk(dir / "disk", "256k");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  CommandResult r = Advert("--record disk/frames");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("advert: recording stopped: disk/frames/", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // At least one frame must have fitted, or the check for whole frames would have had nothing to
  // look at.
  EXPECT_GT(WholeFramesIn(dir / "disk" / "frames"), 0);
}

// Ctrl-C at the terminal, or SIGTERM, ends a recording between two frames.
TEST_F(AdvertRun, CtrlCOrSigtermEndsARecordingWith255AndOnlyWholeFrames) {
  for (bool ctrl_c : {true, false}) {
    SCOPED_TRACE(ctrl_c ? "Ctrl-C" : "SIGTERM");
    // Each round needs its own folder, as the recorder refuses one that already holds files.
    std::string folder = ctrl_c ? "int" : "term";
    PtySession s;
    // 65535 is the largest frame --key-at takes, which keeps the loop running long enough for the
    // signal to arrive in the middle of it.
    ASSERT_TRUE(PtyStart(s, InPty({"--record", folder, "--key-at", "65535"})));
    // The folder may not exist yet when this is first asked. With the error code passed in, the
    // iterator is then simply at its end and the distance is 0, where the other form would throw.
    auto started = [&] {
      std::error_code ec;
      return std::distance(fs::directory_iterator(dir / folder, ec), {}) >= 50;
    };
    ASSERT_TRUE(PtyWaitUntil(s, started)) << PtyDescribeEnd(s);
    // A failed ASSERT inside Interrupt only leaves that function. The macro ends this test as
    // well, so frames are not counted while the recorder may still be writing.
    ASSERT_NO_FATAL_FAILURE(Interrupt(s, ctrl_c));
    int frames = WholeFramesIn(dir / folder);
    EXPECT_GE(frames, 50);
    // A recording left to finish would have 65535 + 1080 = 66615 frames.
    EXPECT_LT(frames, 65535 + kFramesAfterKey) << "it ended early";
  }
}

}  // namespace
