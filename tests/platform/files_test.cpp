/*
 * Checks that a text file gathers its bytes under a temporary name and takes its real name at the
 * close, and that a failure ends in a run-time error report on the emulated console. A test passes
 * a TextFile through FileCreate, FileWrite and FileClose in that order, then compares the
 * directory, the bytes and the fields left in the TextFile. When a name is taken, the close moves
 * on to the next one in the series. Relative names land in the fixture's working directory too.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/machine.h"
#include "support/halt_code.h"
#include "support/named_case.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  Machine m;
  // Declared before `dir`, which is initialised from its path: members are built in the order they
  // are declared.
  TempWorkDir work;
  fs::path dir = work.path;

  void SetUp() override { MachineReset(m); }

  std::string Row(int row) const {
    std::string out;
    for (int c = 1; c <= 80; ++c) out += static_cast<char>(CellChar(m, c, row));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return out.substr(0, out.find_last_not_of(' ') + 1);
  }

  static std::string Contents(const fs::path& p) {
    // A file that can't be opened reads as empty, so a test that must tell a missing file from an
    // empty one also asks fs::exists.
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

TEST_F(FilesTest, WritesTextWithDosLineEndsAndLeavesNothingElse) {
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
  EXPECT_EQ(f.name, p.string());
  EXPECT_EQ(work.Files(), std::vector<std::string>{"AB-Vorn.req"});
}

// Until it is closed the file is a temporary of its own: the name stays
// free, so a reader never sees half a file there.
TEST_F(FilesTest, TheNameAppearsOnlyWhenTheFileIsWhole) {
  TextFile f, g;
  FileCreate(m, f, "AB-Vorn.req");
  FileCreate(m, g, "AB-Vorn.req");
  FileWrite(m, f, "half");
  std::vector<std::string> names = work.Files();
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    EXPECT_TRUE(name.starts_with(".AB-Vorn.req.") && name.ends_with(".tmp")) << name;
    // symlink_status doesn't follow links, so a link to a regular file would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
  }
  EXPECT_NE(names[0], names[1]);  // random, so nobody plants one in advance
  FileWrite(m, f, " and whole");
  FileClose(m, f);
  EXPECT_EQ(Contents(dir / "AB-Vorn.req"), "half and whole");
}

// A file that is dropped unclosed, as when a run-time error unwinds past it,
// takes its temporary with it.
TEST_F(FilesTest, AnUnclosedFileLeavesNoTemporary) {
  {
    TextFile f;
    FileCreate(m, f, "AB-Vorn.req");
    FileWrite(m, f, "text");
    TextFile g;
    FileCreate(m, g, "x.req");
    FileCreate(m, g, "y.req");  // drops its first file
    // One is f's and the other g's for y.req; the one for x.req went when g was created again.
    EXPECT_EQ(work.Files().size(), 2u);
  }
  EXPECT_TRUE(work.Files().empty());
}

// Number 1 is the plain name. The extension starts at the last dot of the last path component, so
// the dot in "a.b/noext" doesn't count and the number goes at the end.
TEST(SeriesNameTest, PutsTheNumberBeforeTheExtension) {
  struct {
    const char* name;
    int n;
    const char* expected;
  } cases[] = {
      {"AB-Vorn.req", 1, "AB-Vorn.req"},
      {"AB-Vorn.req", 2, "AB-Vorn-2.req"},
      {"AB-Vorn.req", 999, "AB-Vorn-999.req"},
      {"..-Vorn.req", 3, "..-Vorn-3.req"},
      {"noext", 2, "noext-2"},
      {"a.b/noext", 2, "a.b/noext-2"},
      {"dir/AB-Vorn.req", 4, "dir/AB-Vorn-4.req"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SeriesName(c.name, c.n), c.expected) << c.name << " " << c.n;
}

// Whatever has the name, nothing at it is opened, followed or replaced:
// the file takes the next name of the series.
struct TakenCase {
  const char* name;
  void (*plant)(const fs::path& at, const fs::path& outside);
};

// The less usual entries would each betray an open in their own way: writing through the dangling
// link would create its target, opening the FIFO to write would block without a reader, and
// /dev/full fails writes with a full-disk error.
const TakenCase kTakenCases[] = {
    {"File", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "the first request"; }},
    {"Directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    {"SymlinkToAFile",
     [](const fs::path& at, const fs::path& outside) {
       std::ofstream(outside) << "not yours";
       fs::create_symlink(outside, at);
     }},
    {"DanglingSymlink",
     [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }},
    {"Fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
    {"SymlinkToADevice",
     [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/full", at); }},
};

class TakenName : public FilesTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(TakenName, IsLeftAloneAndTheFileTakesTheNextName) {
  TempDir elsewhere;
  fs::path outside = elsewhere.path / "target";
  GetParam().plant(dir / "AB-Vorn.req", outside);
  auto before = fs::symlink_status(dir / "AB-Vorn.req").type();
  std::string outside_before = Contents(outside);
  bool outside_existed = fs::exists(outside);

  TextFile f;
  FileCreate(m, f, "AB-Vorn.req");
  FileWrite(m, f, "second");
  FileClose(m, f);
  EXPECT_EQ(f.name, "AB-Vorn-2.req");
  EXPECT_EQ(Contents(dir / "AB-Vorn-2.req"), "second");
  EXPECT_EQ(fs::symlink_status(dir / "AB-Vorn.req").type(), before);
  EXPECT_EQ(fs::exists(outside), outside_existed);
  EXPECT_EQ(Contents(outside), outside_before);
  EXPECT_EQ(work.Files(), (std::vector<std::string>{"AB-Vorn-2.req", "AB-Vorn.req"}));
}

INSTANTIATE_TEST_SUITE_P(Plants, TakenName, ::testing::ValuesIn(kTakenCases), CaseName{});

TEST_F(FilesTest, TheSeriesGoesOnPastEveryTakenName) {
  std::ofstream("AB-Vorn.req") << "1";
  fs::create_directory("AB-Vorn-2.req");
  fs::create_symlink("nowhere", "AB-Vorn-3.req");
  std::ofstream("AB-Vorn-5.req") << "5";
  TextFile f;
  // The first close finds the plain name, 2 and 3 taken and gets 4. The second also meets that 4
  // and the planted 5, and gets 6.
  for (const char* expected : {"AB-Vorn-4.req", "AB-Vorn-6.req"}) {
    FileCreate(m, f, "AB-Vorn.req");
    FileWrite(m, f, expected);
    FileClose(m, f);
    EXPECT_EQ(f.name, expected);
    EXPECT_EQ(Contents(expected), expected);
  }
  EXPECT_EQ(Contents("AB-Vorn.req"), "1");
}

TEST_F(FilesTest, ASeriesWithEveryNameTakenIsError80) {
  for (int n = 1; n <= kLastInSeries; ++n) std::ofstream(SeriesName("AB-Vorn.req", n)) << n;
  TextFile f;
  FileCreate(m, f, "AB-Vorn.req");
  FileWrite(m, f, "one too many");
  // Create and write stand outside the check because they succeed: the names are tried at the
  // close.
  ExpectRunError(80, [&] { FileClose(m, f); });
  EXPECT_EQ(f.failure,
            "AB-Vorn-999.req: File exists (every name from AB-Vorn.req to this one is taken)");
  EXPECT_EQ(work.Files().size(), static_cast<size_t>(kLastInSeries)) << "a temporary left";
  EXPECT_EQ(Contents("AB-Vorn-999.req"), "999");
}

// Many writers of one name at the same moment: each gets a name of its own
// and its own whole bytes under it.
TEST_F(FilesTest, WritersAtTheSameMomentNeverShareAName) {
  constexpr int kWriters = 20;
  std::vector<std::string> got(kWriters);
  std::latch ready(kWriters);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      Machine own;
      MachineReset(own);
      TextFile f;
      FileCreate(own, f, "KV-Vorn.req");
      FileWrite(own, f, "writer " + std::to_string(i));
      // Holds all the writers until the last has its bytes written, so that the closes race for
      // the names.
      ready.arrive_and_wait();
      FileClose(own, f);
      // No lock is needed: `got` has its full size already, each thread writes just its own
      // element, and the joins come before the reads.
      got[i] = f.name;
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> names(got.begin(), got.end());
  EXPECT_EQ(names.size(), static_cast<size_t>(kWriters));
  for (int i = 0; i < kWriters; ++i)
    EXPECT_EQ(Contents(got[i]), "writer " + std::to_string(i)) << got[i];
  std::set<std::string> series;
  for (int n = 1; n <= kWriters; ++n) series.insert(SeriesName("KV-Vorn.req", n));
  EXPECT_EQ(names, series);
  EXPECT_EQ(work.Files().size(), static_cast<size_t>(kWriters));
}

TEST_F(FilesTest, NameBytesAboveAsciiAreSpelledAsTheirGlyphs) {
  TextFile f;
  FileCreate(m, f, (dir / "\x84\x81-Vorn.req").string());
  FileClose(m, f);
  EXPECT_TRUE(fs::exists(dir / "äü-Vorn.req"));
  FileCreate(m, f, (dir / "\x84\x81-Vorn.req").string());
  FileClose(m, f);
  EXPECT_TRUE(fs::exists(dir / "äü-Vorn-2.req"));
  // The TextFile keeps the name in the program's own bytes, series number included, though the
  // directory entry is spelled with the glyphs.
  EXPECT_EQ(f.name, (dir / "\x84\x81-Vorn-2.req").string());
}

TEST_F(FilesTest, CreateInAMissingDirectoryIsPathNotFound) {
  TextFile f;
  ExpectRunError(3, [&] { FileCreate(m, f, (dir / "missing" / "x.req").string()); });
  EXPECT_EQ(f.failure, (dir / "missing" / "x.req").string() + ": No such file or directory");
}

// A full disk: a small tmpfs, as full as it gets before the file is written.
class FullDisk : public FilesTest {
 protected:
  SmallTmpfs disk{dir / "disk", "16k"};

  void SetUp() override {
    FilesTest::SetUp();
    if (!disk.mounted) GTEST_SKIP() << disk.why_not;
    std::ofstream filler(disk.path / "filler", std::ios::binary);
    // 64 KiB can't fit in 16 KiB. The stream then sets its error state without throwing, and its
    // destructor closes the file before the test starts.
    filler << std::string(64 * 1024, 'x');
  }
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk.path))
      names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_F(FullDisk, IsAWriteErrorThatLeavesNoFile) {
  struct {
    const char* name;
    std::string bytes;  // empty: a line end
  } cases[] = {{"text", std::string(64 * 1024, 'r')}, {"line end", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = -1;
    {
      TextFile f;
      FileCreate(m, f, (disk.path / "AB-Vorn.req").string());
      // Kept because a failure sets f.fd to -1, and the descriptor is looked up after f is gone.
      fd = f.fd;
      // 10000 line ends of two bytes are 20000, more than the whole 16 KiB disk. The error may
      // come from a write or from the close, so both are inside.
      ExpectRunError(101, [&] {
        if (c.bytes.empty())
          for (int i = 0; i < 10000; ++i) FileWriteLineEnd(m, f);
        else
          FileWrite(m, f, c.bytes);
        FileClose(m, f);
      });
      EXPECT_EQ(f.failure, (disk.path / "AB-Vorn.req").string() + ": No space left on device");
      EXPECT_EQ(f.fd, -1);
      // f is still in scope here, so it is the error that removed the temporary, not the
      // destructor.
      EXPECT_EQ(Left(), std::vector<std::string>{"filler"});
    }
    // A -1 in f.fd alone wouldn't prove the descriptor closed; Linux lists the open ones under
    // /proc/self/fd.
    EXPECT_FALSE(fs::exists("/proc/self/fd/" + std::to_string(fd))) << "descriptor " << fd;
    // Otherwise the second report would go to a lower row, while row 1 still showed the first one,
    // which matches just as well.
    MachineReset(m);
  }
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
  // Column 40 isn't the start of a line, so the report moves to row 13, and its own line end
  // leaves the cursor on row 14.
  EXPECT_EQ(CellChar(m, 1, 13), 'R');
  EXPECT_EQ(WhereY(m), 14);
}

}  // namespace
