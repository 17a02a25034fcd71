// Recording a program's displayed frames as PNG files.
#include "host/recorder/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/common/png.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs small programs that draw in mode 13h under RunRecording, then checks the exit code, the
// messages on stderr and the PNG files. Each NextFrame after a drawing should give one file,
// numbered from 000000 in the frames folder. A program's Halt code comes back as the result, while
// a recording that fails gives 1 and a message. The folder's path is read from the temporary
// directory, which must therefore be declared first.
struct RecordTest : ::testing::Test {
  TempWorkDir work;
  fs::path dir = work.path;
  std::string Frame(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", n);
    return (dir / "frames" / name).string();
  }
};

// AH = 0 asks the video BIOS to set a mode and AL = 13h is 320 x 200 at one byte a pixel, so pixel
// (x, y) lies at y * 320 + x.
void SetMode13h(Machine& m) {
  Registers r;
  r.ax = 0x0013;
  Intr(m, 0x10, r);
}

void NextFrame(Machine& m) {
  FrameBuffer(m);  // the program drew: the next poll waits for the next retrace
  PortIn(m, 0x3DA);
}

// Draws its frame number into pixel (10, 20) and sets DAC entry 5, for a
// few frames, then ends with exit code 3.
void Counter(Machine& m) {
  SetMode13h(m);
  for (uint8_t n = 0; n < 4; ++n) {
    FrameBuffer(m)[20 * 320 + 10] = n;
    // DAC components have six bits; n * 16 gives 0, 16, 32 and 48, so the frames differ in palette
    // as well as in pixels.
    uint8_t rgb[3] = {uint8_t(n * 16), 63, 1};
    DacLoad(m, 5, 1, rgb);
    NextFrame(m);
  }
  Halt(3);
}

TEST_F(RecordTest, WritesEveryDisplayedFrameAsAnIndexedPngAndReturnsTheExitCode) {
  RecordOptions options;
  options.directory = (dir / "frames").string();  // created as needed
  EXPECT_EQ(RunRecording(options, Counter), 3);
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    PngImage f;
    ASSERT_EQ(PngRead(Frame(n), f), "");
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 200);
    EXPECT_EQ(f.At(10, 20), n);
    EXPECT_EQ(f.At(0, 0), 0);
    ASSERT_EQ(f.palette.size(), 256u);
    // Six bits widen to eight by repeating the top two at the bottom: 48 becomes 192 | 3 = 195, 63
    // becomes 255 and 1 becomes 4.
    const uint8_t six = uint8_t(n * 16);
    EXPECT_EQ(f.palette[5], (std::array<uint8_t, 3>{uint8_t((six << 2) | (six >> 4)), 255, 4}));
    EXPECT_EQ(f.palette[15], (std::array<uint8_t, 3>{255, 255, 255})) << "default palette";
  }
  EXPECT_FALSE(fs::exists(Frame(4)));
}

TEST_F(RecordTest, TheKeyComesWhenItsFrameHasBeenShown) {
  RecordOptions options;
  options.directory = (dir / "frames").string();
  options.run.key = "q";  // the caller's key, whatever it is
  options.run.key_at_frame = 7;
  int frames_before_key = -1;
  uint8_t key = 0;
  auto program = [&](Machine& m) {
    SetMode13h(m);
    int n = 0;
    // The key is tested before each frame, so n counts the frames finished before it came: 0 to 6
    // are written, and the program halts without making frame 7.
    for (; !KeyPressed(m); ++n) NextFrame(m);
    frames_before_key = n;
    key = ReadKey(m);
    Halt(0);
  };
  EXPECT_EQ(RunRecording(options, program), 0);
  EXPECT_EQ(frames_before_key, 7);
  EXPECT_EQ(key, 'q');
  EXPECT_TRUE(fs::exists(Frame(6)));
  EXPECT_FALSE(fs::exists(Frame(7)));
}

TEST_F(RecordTest, AFailedWriteStopsWithAMessageAndAnError) {
  RecordOptions options;
  options.directory = (dir / "frames").string();
  options.run.program_name = "intro";  // messages begin with the caller's name
  // The third frame's name is taken by a directory once the run is under way.
  auto counter = [&](Machine& m) {
    // Made from inside the program, since RunRecording refuses a folder that already holds
    // something.
    fs::create_directories(dir / "frames" / "000002.png");
    Counter(m);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunRecording(options, counter), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("intro: recording stopped: ", 0), 0u) << err;
  EXPECT_NE(err.find("000002.png: Is a directory"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(Frame(3))) << "the recording stops at the failure";
  EXPECT_FALSE(fs::exists(Frame(2) + ".part"));
}

TEST_F(RecordTest, AFolderHoldingFilesIsRefusedAndLeftAsItWas) {
  // An empty subfolder is enough to count as contents. Counter would return 3, so a 1 means the
  // refusal.
  fs::create_directories(dir / "frames" / "old");
  RecordOptions options;
  options.directory = (dir / "frames").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunRecording(options, Counter), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("holds files already"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(Frame(0)));
}

// A full disk used to come out as libpng's own "libpng error: Write Error"
// and a reason-less line.
TEST_F(RecordTest, AFullDiskStopsWithTheSystemsReasonAndNoCutOffFrame) {
  SmallTmpfs disk(dir / "disk", "64k");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  auto noise = [](Machine& m) {
    SetMode13h(m);
    uint32_t x = 1;
    // Without a Halt, only the failing write ends the run. Noise hardly compresses: a frame takes
    // about 64000 bytes, so two cannot fit on the 64k disk.
    for (;;) {
      for (int i = 0; i < 64000; ++i)
        FrameBuffer(m)[i] = uint8_t((x = x * 1103515245 + 12345) >> 24);
      NextFrame(m);
    }
  };
  RecordOptions options;
  options.directory = (disk.path / "frames").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunRecording(options, noise), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << err;
  EXPECT_EQ(err.find("libpng"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // Whatever is left must read back as a whole PNG, so a truncated frame or a leftover partial
  // file fails here.
  for (const auto& e : fs::directory_iterator(options.directory)) {
    PngImage f;
    EXPECT_EQ(PngRead(e.path().string(), f), "") << e.path();
  }
}

TEST_F(RecordTest, ADirectoryThatCannotBeMadeIsAnError) {
  // A plain file where a parent folder is needed makes creating the directory fail.
  std::ofstream(dir / "file") << "x";
  RecordOptions options;
  options.directory = (dir / "file" / "frames").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunRecording(options, Counter), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("file/frames"), std::string::npos) << err;
}

}  // namespace
