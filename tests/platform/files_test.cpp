#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/console.h"
#include "platform/machine.h"
#include "support/halt_code.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  Machine m;
  TempWorkDir work;
  fs::path dir = work.path;

  void SetUp() override {
    MachineReset(m);
  }

  std::string Row(int row) const {
    std::string out;
    for (int c = 1; c <= 80; ++c) out += static_cast<char>(CellChar(m, c, row));
    return out.substr(0, out.find_last_not_of(' ') + 1);
  }

  static std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Runs `body`, which must end in the run time's error report.
  template <typename F>
  void ExpectRunError(int code, F&& body) {
    EXPECT_EQ(HaltCode(body), code);  // -1: no run-time error
    std::regex report("Runtime error " + std::to_string(code) + " at [0-9A-F]{4}:[0-9A-F]{4}\\.");
    EXPECT_TRUE(std::regex_match(Row(1), report)) << Row(1);
  }
};

TEST_F(FilesTest, WritesTextWithDosLineEnds) {
  TextFile f;
  fs::path p = dir / "AB-Vorn.req";
  FileCreate(m, f, p.string());
  FileWrite(m, f, "Alias: Zed");
  FileWriteLineEnd(m, f);
  FileWrite(m, f, "");
  FileWriteLineEnd(m, f);
  FileClose(m, f);
  EXPECT_EQ(Contents(p), "Alias: Zed\r\n\r\n");
  EXPECT_EQ(f.fd, -1);
}

TEST_F(FilesTest, CreateTruncatesAnExistingFile) {
  fs::path p = dir / "old.req";
  std::ofstream(p) << "a much longer text than the new one";
  TextFile f;
  FileCreate(m, f, p.string());
  FileWrite(m, f, "new");
  FileClose(m, f);
  EXPECT_EQ(Contents(p), "new");
}

TEST_F(FilesTest, NameBytesAboveAsciiAreSpelledAsTheirGlyphs) {
  TextFile f;
  FileCreate(m, f, (dir / "\x84\x81-Vorn.req").string());
  FileClose(m, f);
  EXPECT_TRUE(fs::exists(dir / "äü-Vorn.req"));
}

TEST_F(FilesTest, CreateInAMissingDirectoryIsPathNotFound) {
  TextFile f;
  ExpectRunError(3, [&] { FileCreate(m, f, (dir / "missing" / "x.req").string()); });
}

TEST_F(FilesTest, DirectoryInTheFilesPlaceIsAccessDenied) {
  fs::create_directory(dir / "AB-Vorn.req");
  TextFile f;
  ExpectRunError(5, [&] { FileCreate(m, f, (dir / "AB-Vorn.req").string()); });
}

TEST_F(FilesTest, FullDiskIsAWriteError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", dir / "full.req");
  TextFile f;
  FileCreate(m, f, (dir / "full.req").string());
  ExpectRunError(101, [&] {
    FileWrite(m, f, "text");
    FileClose(m, f);
  });
}

TEST_F(FilesTest, FullDiskFailsTheLineEndToo) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", dir / "full.req");
  TextFile f;
  FileCreate(m, f, (dir / "full.req").string());
  ExpectRunError(101, [&] { FileWriteLineEnd(m, f); });
}

// The file owns its descriptor: a run-time error on writing, which unwinds
// past the close, still gives it back, and so does a create over an open file.
TEST_F(FilesTest, AFailedWriteLeavesNoDescriptorOpen) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", dir / "full.req");
  int fd = -1;
  {
    TextFile f;
    FileCreate(m, f, (dir / "full.req").string());
    fd = f.fd;
    ExpectRunError(101, [&] { FileWrite(m, f, "text"); });
    ASSERT_TRUE(fs::exists("/proc/self/fd/" + std::to_string(fd)));
  }
  EXPECT_FALSE(fs::exists("/proc/self/fd/" + std::to_string(fd))) << "descriptor " << fd;

  TextFile f;
  FileCreate(m, f, (dir / "a.req").string());
  int first = f.fd;
  FileCreate(m, f, (dir / "b.req").string());
  // Either the first descriptor was closed and its number taken again, or
  // it is closed and gone.
  EXPECT_TRUE(f.fd == first || !fs::exists("/proc/self/fd/" + std::to_string(first))) << first;
  FileClose(m, f);
}

TEST(RunErrorTest, ReportsOnTheConsoleAndHaltsWithTheNumber) {
  Machine m;
  MachineReset(m);
  GotoXY(m, 1, 3);
  EXPECT_EQ(HaltCode([&] { RunError(m, 2, {0x1A2B, 0x00CD}); }), 2);
  std::string row;
  for (int c = 1; c <= 29; ++c) row += static_cast<char>(CellChar(m, c, 3));
  EXPECT_EQ(row, "Runtime error 2 at 1A2B:00CD.");
  EXPECT_EQ(WhereY(m), 4);
  EXPECT_EQ(WhereX(m), 1);
}

TEST(RunErrorTest, StartsALineOfItsOwnWhenTheCursorStandsMidLine) {
  Machine m;
  MachineReset(m);
  GotoXY(m, 40, 12);
  EXPECT_THROW(RunError(m, 5, {0, 0}), HaltRequest);
  EXPECT_EQ(CellChar(m, 40, 12), ' ');
  EXPECT_EQ(CellChar(m, 1, 13), 'R');
  EXPECT_EQ(WhereY(m), 14);
}

}  // namespace
