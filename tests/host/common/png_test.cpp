// Indexed PNGs written whole or not at all, read back as written, and their
// failures told as one line with the system's own reason.
#include "host/common/png.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Pixels and palette for a test picture. The generator is seeded with a constant, so a failure
// repeats with the same bytes. An index is stored in a uint8_t, so colours may be 1 to 256; 0
// would divide by zero in the remainder.
struct Noise {
  std::vector<uint8_t> pixels;
  std::vector<PngColour> palette;
  Noise(int w, int h, int colours) : pixels(size_t(w) * h), palette(colours) {
    std::mt19937 random(7);
    for (uint8_t& p : pixels) p = uint8_t(random() % colours);
    // The first channel is i itself, so no two entries are equal and a swapped palette shows. The
    // third wraps at 256: entry 37 gets 259 - 256 = 3.
    for (int i = 0; i < colours; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  }
};

TEST(Png, WhatIsWrittenReadsBackTheSameAtEitherSpeed) {
  TempWorkDir work;
  Noise noise(37, 11, 200);
  // Both rounds write a.png, so the second one also replaces a file that is already there.
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    ASSERT_EQ(PngWrite("a.png", {37, 11, noise.pixels.data(), noise.palette.data(), 200, fast}),
              "");
    PngImage image;
    ASSERT_EQ(PngRead("a.png", image), "");
    EXPECT_EQ(image.width, 37);
    EXPECT_EQ(image.height, 11);
    EXPECT_EQ(image.pixels, noise.pixels);
    EXPECT_EQ(image.palette, noise.palette);
  }
  EXPECT_EQ(work.Files(), std::vector<std::string>{"a.png"}) << "no temporary file stays";
}

TEST(Png, ReadFailuresGiveTheReasonAndNothingOnStderr) {
  TempWorkDir work;
  std::ofstream("text.png") << "not a picture at all";
  Noise noise(4, 4, 16);
  ASSERT_EQ(PngWrite("whole.png", {4, 4, noise.pixels.data(), noise.palette.data(), 16}), "");
  std::string bytes = work.Read("whole.png");
  // Half of a valid file keeps the signature at its start, so the reader gets past that check and
  // fails for want of data. The stream is a temporary, closed at the end of the statement, so the
  // bytes are on file before PngRead.
  std::ofstream("cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);

  const std::pair<const char*, const char*> cases[] = {
      {"missing.png", "No such file or directory"},
      {"text.png", "Not a PNG file"},
      {"cut.png", "the file ends too early"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    PngImage image;
    std::string error = PngRead(name, image);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// The errno of a failure is the write's own, never one left from before.
TEST(Png, AFullDiskGivesItsReasonAndLeavesNoFile) {
  TempWorkDir work;
  SmallTmpfs disk(work.path / "disk", "16k");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  // 64000 random pixels of 256 colours hardly compress, so the picture cannot fit into 16k at any
  // setting.
  Noise noise(320, 200, 256);
  // Planted so that a stale errno would come out as EACCES instead of ENOSPC.
  errno = EACCES;
  std::string error = PngWrite((disk.path / "big.png").string(),
                               {320, 200, noise.pixels.data(), noise.palette.data(), 256, true});
  EXPECT_EQ(error, std::strerror(ENOSPC));
  EXPECT_TRUE(fs::is_empty(disk.path)) << "neither the picture nor its temporary file";
}

TEST(Png, AWriteIntoAMissingFolderSaysSo) {
  TempWorkDir work;
  Noise noise(2, 2, 2);
  // The same trap the other way round: a stale ENOSPC must not hide the ENOENT of the missing
  // folder.
  errno = ENOSPC;
  EXPECT_EQ(PngWrite("no/such/dir/a.png", {2, 2, noise.pixels.data(), noise.palette.data(), 2}),
            std::strerror(ENOENT));
}

}  // namespace
