// ffmpeg's log kept to its last lines in bounded memory, whatever it writes,
// and the command line it is given.
#include "host/recorder/video_ffmpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Feeds text to FfmpegLog in chunks through LogTake and checks what LogTail gives back: the last
// six lines, each after a newline and two spaces, wherever the chunks were cut. The memory held is
// measured too, and the last test looks at the argument list built for ffmpeg.
TEST(FfmpegLog, TheLastLinesAreShownIndented) {
  const struct {
    const char* what;
    std::vector<std::string> chunks;
    std::string tail;
  } cases[] = {
      {"nothing", {}, ""},
      {"one line", {"bad\n"}, "\n  bad"},
      {"no newline at the end", {"a\nb"}, "\n  a\n  b"},
      {"cut anywhere", {"fi", "rst\nsec", "ond\n"}, "\n  first\n  second"},
      {"carriage returns and empty lines", {"\r\n\na\r\rb\r\n"}, "\n  a\n  b"},
      {"only the last six", {"1\n2\n3\n4\n5\n6\n7\n8\n9\n"}, "\n  4\n  5\n  6\n  7\n  8\n  9"},
      {"the unfinished one counts", {"1\n2\n3\n4\n5\n6\n7"}, "\n  2\n  3\n  4\n  5\n  6\n  7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FfmpegLog log;
    for (const std::string& chunk : c.chunks) LogTake(log, chunk);
    EXPECT_EQ(LogTail(log), c.tail);
  }
}

TEST(FfmpegLog, EndlessOutputStaysBounded) {
  const std::string block(1 << 20, 'x');
  const std::string lines = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += std::string(50 + i % 700, 'y') + "\n";
    return s;
  }();
  for (const std::string* chunk : {&block, &lines}) {
    FfmpegLog log;
    size_t most = 0;
    // 64 blocks make 64 MiB without one newline; 20 rounds of the other text make about 159 MB in
    // lines of 50 to 749 bytes.
    for (int i = 0; i < (chunk == &block ? 64 : 20); ++i) {
      LogTake(log, *chunk);
      // Capacity is summed, not size, since a string cut short can keep its old allocation.
      size_t held = log.line.capacity();
      for (const std::string& l : log.lines) held += l.capacity();
      most = std::max(most, held);
    }
    std::string tail = LogTail(log);
    // The 8 spare bytes a line cover the newline, the two spaces and the " ..." of a cut line, 7
    // in all.
    EXPECT_LE(tail.size(), kLogLines * (kLogLineBytes + 8));
    EXPECT_LE(most, 2 * kLogLines * (kLogLineBytes + 8));
    EXPECT_LE(log.lines.size(), size_t(kLogLines));
  }
  FfmpegLog log;
  LogTake(log, block);
  EXPECT_EQ(LogTail(log), "\n  " + std::string(kLogLineBytes, 'x') + " ...");
}

// A name that looks like an option reaches ffmpeg as a file.
TEST(FfmpegArguments, TheOutputIsAFileWhateverItsName) {
  for (VideoKind kind : {VideoKind::kMp4, VideoKind::kMkv, VideoKind::kGif}) {
    std::vector<std::string> args = FfmpegArguments(kind, "-x.gif");
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[0], "ffmpeg");
    EXPECT_EQ(args.back(), "file:-x.gif");
    // With pipe:0 as an input, standard input is not free for an answer about overwriting, so -y
    // settles it beforehand.
    EXPECT_EQ(args[args.size() - 2], "-y");
    EXPECT_EQ(std::count(args.begin(), args.end(), "pipe:0"), 1);
  }
}

}  // namespace
