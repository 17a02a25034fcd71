// The three drop files, well and badly formed, and finding one by path.
#include "host/door/door_dropfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/named_case.h"
#include "support/temp_dir.h"

namespace {

using named_case::PrintTo;

using namespace std::string_literals;

// A drop file's lines joined with `end`.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  // The end follows the last line as well: {"a", "b"} gives "a\r\nb\r\n", and an empty list gives
  // an empty text. A row that needs a file without its last line end has to build or cut the text
  // itself.
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

// DOOR32.SYS as a Linux board writes it for a telnet caller on socket 7.
std::vector<std::string> Door32(std::string comm = "2", std::string handle = "7",
                                std::string minutes = "45", std::string emulation = "1") {
  return {comm,  handle, "38400", "Mystic 1.12", "3", "Jörg \x8e\x99 Ünal",
          "Zed", "20",   minutes, emulation,     "4"};
}

// DOOR.SYS, the 52-line form cut after line 20, as many boards write it.
std::vector<std::string> DoorSys(std::string port = "COM0:", std::string minutes = "30",
                                 std::string graphics = "GR") {
  return {port,       "38400",         "8",     "1",     "N",   "Y",      "Y",   "Y",
          "Y",        "Zed Zeta \x99", "Oslo",  "555",   "555", "secret", "100", "12",
          "01/01/90", "1800",          minutes, graphics};
}

std::vector<std::string> DorInfo(std::string graphics = "1", std::string minutes = "20") {
  return {"Tarnix BBS", "MIRELUN", "",   "COM0", "38400 BAUD,N,8,1", "0", "ZED", "ZETA",
          "Oslo",       graphics,  "30", minutes};
}

// A text that must parse, and the fields it must give. The kind is handed to DropParse and also
// expected back in the result.
struct Good {
  const char* name;
  DropKind kind;
  std::string text;
  int comm_type;
  long handle;
  long minutes;
  bool ansi;
};

// The texts that are odd but accepted: bare line feeds, leading zeros, a last line without an end,
// and ten lines where the usual form has eleven. Emulation 0 turns ansi off, while 1 and 2 turn it
// on. For DOOR.SYS, COM0 gives comm type 0 and COM2 gives 1, both with handle -1. The row with
// 100000 line ends is longer than the 65536 bytes DropLoad allows, so that limit must not move
// into DropParse.
const std::vector<Good> kGood = {
    {"Door32Telnet", DropKind::Door32, Lines(Door32()), 2, 7, 45, true},
    {"Door32Lf", DropKind::Door32, Lines({"2", "9", "", "", "", "", "", "", "5", "1"}, "\n"), 2, 9,
     5, true},
    {"Door32MostMinutes", DropKind::Door32, Lines(Door32("2", "7", "2147483647")), 2, 7, 2147483647,
     true},
    {"Door32LeadingZeros", DropKind::Door32, Lines(Door32("02", "007", "045")), 2, 7, 45, true},
    {"Door32ManyLinesAfter", DropKind::Door32, Lines(Door32()) + std::string(100000, '\n'), 2, 7,
     45, true},
    {"Door32StdioHandle", DropKind::Door32, Lines(Door32("2", "-1")), 2, -1, 45, true},
    {"Door32Local", DropKind::Door32, Lines(Door32("0", "0")), 0, 0, 45, true},
    {"Door32Ascii", DropKind::Door32, Lines(Door32("2", "7", "45", "0")), 2, 7, 45, false},
    {"Door32Avatar", DropKind::Door32, Lines(Door32("2", "7", "45", "2")), 2, 7, 45, true},
    {"Door32NoNodeLine", DropKind::Door32,
     Lines({"2", "7", "0", "x", "0", "x", "x", "0", "60", "1"}), 2, 7, 60, true},
    {"Door32NoLastLineEnd", DropKind::Door32, "0\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n10\r\n1", 0, 0, 10,
     true},
    {"Door32ZeroMinutes", DropKind::Door32, Lines(Door32("2", "7", "0")), 2, 7, 0, true},
    {"DoorSysLocal", DropKind::DoorSys, Lines(DoorSys()), 0, -1, 30, true},
    {"DoorSysSerial", DropKind::DoorSys, Lines(DoorSys("COM2:", "9", "NG")), 1, -1, 9, false},
    {"DoorSysLowerCaseNoColon", DropKind::DoorSys, Lines(DoorSys(" com0", "9", " gr "), "\n"), 0,
     -1, 9, true},
    {"DoorSysSevenBit", DropKind::DoorSys, Lines(DoorSys("COM0:", "9", "7E")), 0, -1, 9, false},
    {"DorInfoAnsi", DropKind::DorInfo, Lines(DorInfo()), 0, -1, 20, true},
    {"DorInfoNoGraphics", DropKind::DorInfo, Lines(DorInfo("0", "3"), "\n"), 0, -1, 3, false},
};

// Empty, there just to tie the Good rows to a suite of their own, apart from DropBad.
class DropGood : public testing::TestWithParam<Good> {};

TEST_P(DropGood, Reads) {
  const Good& g = GetParam();
  DropInfo info;
  DropError error;
  ASSERT_TRUE(DropParse(g.kind, g.text, info, error)) << "line " << error.line << " " << error.what;
  EXPECT_EQ(info.kind, g.kind);
  EXPECT_EQ(info.comm_type, g.comm_type);
  EXPECT_EQ(info.handle, g.handle);
  EXPECT_EQ(info.minutes_left, g.minutes);
  EXPECT_EQ(info.ansi, g.ansi);
}

// Makes one test of each row in kGood, so a new row needs no other change.
INSTANTIATE_TEST_SUITE_P(Files, DropGood, testing::ValuesIn(kGood), CaseName{});

// A text that must be refused, with the number of the line at fault, counted from 1.
struct Bad {
  const char* name;
  DropKind kind;
  std::string text;
  int line;
  const char* what;  // part of the message
};

const std::vector<Bad> kBad = {
    {"Door32Empty", DropKind::Door32, "", 1, "(comm type) is missing"},
    {"Door32CommWord", DropKind::Door32, Lines(Door32("telnet")), 1,
     "(comm type) is not a whole number: \"telnet\""},
    {"Door32CommBlanks", DropKind::Door32, Lines(Door32(" 2 ")), 1,
     "(comm type) is not a whole number: \" 2 \""},
    {"Door32HandleEmpty", DropKind::Door32, Lines(Door32("2", "")), 2,
     "(comm handle) is not a whole number: \"\""},
    {"Door32HandleTab", DropKind::Door32, Lines(Door32("2", "\t7")), 2,
     "(comm handle) is not a whole number: \"\\x097\""},
    {"Door32HandleBelowNone", DropKind::Door32, Lines(Door32("2", "-2")), 2,
     "(comm handle) is too small, at least -1: \"-2\""},
    {"Door32HandleHuge", DropKind::Door32, Lines(Door32("2", "2147483648")), 2,
     "(comm handle) is too large, at most 2147483647: \"2147483648\""},
    {"Door32CutAfterLine8", DropKind::Door32, Lines({"2", "7", "1", "x", "1", "x", "x", "1"}), 9,
     "(minutes left) is missing"},
    {"Door32MinutesNegative", DropKind::Door32, Lines(Door32("2", "7", "-5")), 9,
     "(minutes left) is too small, at least 0: \"-5\""},
    {"Door32MinutesHuge", DropKind::Door32, Lines(Door32("2", "7", "99999999999999999999")), 9,
     "(minutes left) is too large, at most 2147483647: \"99999999999999999999\""},
    {"Door32MinutesOneTooMany", DropKind::Door32, Lines(Door32("2", "7", "2147483648")), 9,
     "(minutes left) is too large, at most 2147483647"},
    {"Door32MinutesWithUnit", DropKind::Door32, Lines(Door32("2", "7", "45 min")), 9,
     "(minutes left) is not a whole number: \"45 min\""},
    {"Door32MinutesPlus", DropKind::Door32, Lines(Door32("2", "7", "+5")), 9,
     "(minutes left) is not a whole number: \"+5\""},
    {"Door32MinutesMinusZero", DropKind::Door32, Lines(Door32("2", "7", "-0")), 9,
     "(minutes left) is not a whole number"},
    {"Door32MinutesBlankBefore", DropKind::Door32, Lines(Door32("2", "7", " 5")), 9,
     "(minutes left) is not a whole number"},
    {"Door32MinutesBlankAfter", DropKind::Door32, Lines(Door32("2", "7", "5 ")), 9,
     "(minutes left) is not a whole number"},
    {"Door32MinutesCrCr", DropKind::Door32, Lines(Door32("2", "7", "5\r")), 9,
     "(minutes left) is not a whole number: \"5\\x0D\""},
    {"Door32NoEmulation", DropKind::Door32, Lines({"2", "7", "1", "x", "1", "x", "x", "1", "9"}),
     10, "(emulation) is missing"},
    {"Door32EmulationCp437", DropKind::Door32, Lines(Door32("2", "7", "45", "\xfe")), 10,
     "(emulation) is not a whole number: \"\\xFE\""},
    {"DoorSysPortWord", DropKind::DoorSys, Lines(DoorSys("LOCAL")), 1,
     "(port) is not COMn: \"LOCAL\""},
    {"DoorSysPortNoNumber", DropKind::DoorSys, Lines(DoorSys("COM:")), 1, "(port) is not COMn"},
    {"DoorSysPortSigned", DropKind::DoorSys, Lines(DoorSys("COM+1:")), 1, "(port) is not COMn"},
    {"DoorSysPortHuge", DropKind::DoorSys, Lines(DoorSys("COM99999999999999999999:")), 1,
     "(port) number is too large, at most 2147483647: \"COM99999999999999999999:\""},
    {"DoorSysPortNegative", DropKind::DoorSys, Lines(DoorSys("COM-1:")), 1, "(port) is not COMn"},
    {"DoorSysMinutesHuge", DropKind::DoorSys, Lines(DoorSys("COM0:", "99999999999999999999")), 19,
     "(minutes left) is too large, at most 2147483647"},
    {"DoorSysShort", DropKind::DoorSys, Lines({"COM0:", "38400"}), 19, "(minutes left) is missing"},
    {"DoorSysNoGraphics", DropKind::DoorSys,
     Lines({"COM0:", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "30"}), 20,
     "(graphics) is missing"},
    {"DoorSysGraphicsWord", DropKind::DoorSys, Lines(DoorSys("COM0:", "30", "ANSI")), 20,
     "(graphics) is not GR or NG: \"ANSI\""},
    {"DoorSysGraphicsBlankAtTheEnd", DropKind::DoorSys,
     Lines(DoorSys()).substr(0, Lines(DoorSys()).size() - 4) + " ", 20,
     "(graphics) is not GR or NG: \"\""},
    {"DorInfoGraphicsWord", DropKind::DorInfo, Lines(DorInfo("ANSI")), 10,
     "(graphics) is not a whole number"},
    {"DorInfoNoMinutes", DropKind::DorInfo, Lines(std::vector<std::string>(11, "1")), 12,
     "(minutes left) is missing"},
};

class DropBad : public testing::TestWithParam<Bad> {};

// The line must match exactly but the message only has to contain the row's text, so a row may
// leave out the quoted value.
TEST_P(DropBad, NamesTheLine) {
  const Bad& b = GetParam();
  DropInfo info;
  DropError error;
  ASSERT_FALSE(DropParse(b.kind, b.text, info, error));
  EXPECT_EQ(error.line, b.line);
  EXPECT_NE(error.what.find(b.what), std::string::npos) << error.what;
}

INSTANTIATE_TEST_SUITE_P(Files, DropBad, testing::ValuesIn(kBad), CaseName{});

// Every cut of every file, good or bad, parsed from a heap block of exactly
// its size: a read past the end shows under the address sanitizer, and
// otherwise as a result that differs from the same bytes in a string.
TEST(DropParse, ReadsNothingPastTheEndOfItsBytes) {
  std::vector<std::pair<DropKind, std::string>> files;
  // The loop below parses each prefix twice and copies it each time, so its cost grows with the
  // square of the length. The cut at 2000 bytes keeps the row with 100000 line ends affordable and
  // loses nothing but repeated line ends.
  for (const Good& g : kGood) files.emplace_back(g.kind, g.text.substr(0, 2000));
  for (const Bad& b : kBad) files.emplace_back(b.kind, b.text);
  for (const auto& [kind, text] : files) {
    // Runs from 0 to the full size, both included, so the empty text and the uncut one are tried
    // too.
    for (size_t n = 0; n <= text.size(); ++n) {
      std::unique_ptr<char[]> exact(new char[n]);
      // Copied without a terminating zero, unlike the std::string of the other call; a parser that
      // leans on one gives itself away here.
      std::memcpy(exact.get(), text.data(), n);
      DropInfo in_string, in_block;
      DropError string_error, block_error;
      bool a = DropParse(kind, text.substr(0, n), in_string, string_error);
      bool b = DropParse(kind, std::string_view(exact.get(), n), in_block, block_error);
      ASSERT_EQ(a, b) << n << " bytes of " << text;
      // Compared after failures as well, so whatever a refused parse leaves in info must also
      // depend on nothing but the bytes given.
      EXPECT_EQ(in_string, in_block);
      EXPECT_EQ(string_error, block_error);
    }
  }
}

// The whole name has to match: "door32.sys.bak" is unknown despite its beginning. The DORINFO
// names need a number, which may have more than one digit, as in DORINFO12.DEF.
TEST(DropKindOfName, AnyCaseAndTheNodesDorInfo) {
  struct Name {
    const char* name;
    bool known;
    DropKind kind;
  };
  const Name names[] = {{"door32.sys", true, DropKind::Door32},
                        {"DOOR32.SYS", true, DropKind::Door32},
                        {"Door.Sys", true, DropKind::DoorSys},
                        {"dorinfo1.def", true, DropKind::DorInfo},
                        {"DORINFO12.DEF", true, DropKind::DorInfo},
                        {"dorinfo.def", false, {}},
                        {"dorinfox.def", false, {}},
                        {"door32.sys.bak", false, {}},
                        {"drop", false, {}}};
  for (const Name& n : names) {
    DropKind kind{};
    EXPECT_EQ(DropKindOfName(n.name, kind), n.known) << n.name;
    // The unknown names carry {} as their kind, which is a filler and not an expected result.
    if (n.known) {
      EXPECT_EQ(kind, n.kind) << n.name;
    }
  }
}

// Gives each test a directory of its own, so the drop files one test writes are never found by
// another.
class DropLoadTest : public testing::Test {
 protected:
  TempWorkDir dir;
  void Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a DropLoad that follows.
    std::ofstream(dir.path / name, std::ios::binary) << text;
  }
  // With no name, joining the empty string leaves the directory's path with a slash at its end.
  std::string Path(const std::string& name = "") const { return (dir.path / name).string(); }
};

// Three drop files lie side by side, and their minutes, 11, 22 and 33, tell which one was read.
// The files are removed from the most preferred down, so each load shows the next in rank:
// DOOR32.SYS, then DOOR.SYS, then DORINFO1.DEF.
TEST_F(DropLoadTest, DirectoryTakesDoor32FirstInAnyCase) {
  Write("DORINFO1.DEF", Lines(DorInfo("1", "11")));
  Write("Door.Sys", Lines(DoorSys("COM0:", "22")));
  Write("DOOR32.SYS", Lines(Door32("2", "7", "33")));
  DropInfo info;
  std::string message;
  ASSERT_TRUE(DropLoad(Path(), info, message)) << message;
  EXPECT_EQ(info.kind, DropKind::Door32);
  EXPECT_EQ(info.minutes_left, 33);
  std::filesystem::remove(dir.path / "DOOR32.SYS");
  // Path() ends in a slash already, so this asks for a directory written with two. The same info
  // is handed in again, and the fields of the load before must be overwritten.
  ASSERT_TRUE(DropLoad(Path() + "/", info, message)) << message;
  EXPECT_EQ(info.kind, DropKind::DoorSys);
  EXPECT_EQ(info.minutes_left, 22);
  std::filesystem::remove(dir.path / "Door.Sys");
  ASSERT_TRUE(DropLoad(Path(), info, message)) << message;
  EXPECT_EQ(info.kind, DropKind::DorInfo);
}

TEST_F(DropLoadTest, FileByItsName) {
  // Node 3's file is read when named outright, though the messages for a directory speak of
  // dorinfo1.def alone.
  Write("dorinfo3.def", Lines(DorInfo("0", "8")));
  DropInfo info;
  std::string message;
  ASSERT_TRUE(DropLoad(Path("dorinfo3.def"), info, message)) << message;
  EXPECT_EQ(info.kind, DropKind::DorInfo);
  EXPECT_FALSE(info.ansi);
}

TEST_F(DropLoadTest, MessagesNameTheFileAndTheLine) {
  // Serves two cases below, the file by its own path and the directory it is found in. Both must
  // give the same message, with the path of the file and not of the directory.
  Write("door32.sys", Lines(Door32("2", "7", "lots")));
  // Well-formed DOOR32.SYS text under another name: the refusal comes from the name, since the
  // content would parse.
  Write("notes.txt", Lines(Door32()));
  std::filesystem::create_directory(dir.path / "empty");
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {Path("door32.sys"),
       Path("door32.sys") + ": line 9 (minutes left) is not a whole number: \"lots\""},
      {Path(), Path("door32.sys") + ": line 9 (minutes left) is not a whole number: \"lots\""},
      {Path("gone.sys"), Path("gone.sys") + ": cannot be read: No such file or directory"},
      {Path("empty"), Path("empty") + ": holds no door32.sys, door.sys or dorinfo1.def"},
      {Path("notes.txt"),
       Path("notes.txt") + ": not the name of a drop file (door32.sys, door.sys or dorinfo1.def)"},
  };
  for (const Case& c : cases) {
    DropInfo info;
    std::string message;
    EXPECT_FALSE(DropLoad(c.path, info, message)) << c.path;
    EXPECT_EQ(message, c.message);
  }
}

// Only a regular file is read, through a sysop's symlink too; a FIFO, a
// device or a directory under a drop file's name is refused at once, and a
// file too large to be a drop file is refused by its size.
TEST_F(DropLoadTest, OnlyARegularFileOfAtMost64KiB) {
  // Its 33 minutes are what each readable case must give, so a result from padding or from another
  // file would show.
  const std::string good = Lines(Door32("2", "7", "33"));
  std::filesystem::create_directory(dir.path / "real");
  std::ofstream(dir.path / "real" / "door32.sys", std::ios::binary) << good;
  // The way to make one kind of node at the given path, and what loading it must say. The name
  // also becomes the folder of the case, so it must be unique and must not be "real" or "fifo",
  // which are used beside these folders.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::string message;  // after "PATH: "; empty: read
  };
  // The end shared by both size messages; the case puts "is" and the size in front.
  const std::string most = " bytes; a drop file may have at most 65536";
  const Case cases[] = {
      {"Symlink",
       [&](auto& p) { std::filesystem::create_symlink(dir.path / "real" / "door32.sys", p); }, ""},
      {"Largest",
       [&](auto& p) {
         // Line ends after the last needed line change nothing in the result, so they serve as
         // padding. The good text counts towards the size, which comes to exactly 65536 bytes, the
         // largest accepted.
         std::ofstream(p, std::ios::binary) << good + std::string(65536 - good.size(), '\n');
       },
       ""},
      {"OneByteTooMany",
       [&](auto& p) {
         std::ofstream(p, std::ios::binary) << good + std::string(65537 - good.size(), '\n');
       },
       "is 65537" + most},
      {"Huge",
       [&](auto& p) { std::filesystem::resize_file((std::ofstream(p) << good, p), 100'000'000); },
       "is 100000000" + most},
      {"Fifo", [](auto& p) { mkfifo(p.c_str(), 0600); }, "not a regular file (a FIFO)"},
      {"SymlinkToAFifo",
       [&](auto& p) {
         // The FIFO lies in the test's directory, beside the folder "Fifo" of the case above; the
         // names differ in case alone, so this needs a file system that tells them apart. The link
         // is the node under test, and the message must speak of what it leads to.
         mkfifo((dir.path / "fifo").c_str(), 0600),
             std::filesystem::create_symlink(dir.path / "fifo", p);
       },
       "not a regular file (a FIFO)"},
      {"SymlinkToDevZero", [](auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "not a regular file (a character device)"},
      {"Directory", [](auto& p) { std::filesystem::create_directory(p); },
       "not a regular file (a directory)"},
      {"DanglingSymlink",
       [&](auto& p) { std::filesystem::create_symlink(dir.path / "nowhere", p); },
       "cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path node = dir.path / c.name;
    std::filesystem::create_directory(node);
    // Upper case, so a load through the folder also has to find the name whatever its case.
    c.make(node / "DOOR32.SYS");
    // A directory given by its own name is one to look in.
    std::vector<std::string> paths = {node.string()};
    // Both ways in are tried, through the folder and by the file's own path, since the checks on
    // the node must hold for either. The Directory case is left to the folder, because its own
    // path would be searched for drop files instead of refused.
    if (c.name != std::string("Directory")) paths.push_back((node / "DOOR32.SYS").string());
    for (const std::string& path : paths) {
      DropInfo info;
      std::string message;
      // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so these
      // cases could take forever where a regular file takes no time. The steady clock is not moved
      // by a change of the system time.
      auto start = std::chrono::steady_clock::now();
      bool read = DropLoad(path, info, message);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
          << "a read that never ends";
      if (c.message.empty()) {
        EXPECT_TRUE(read) << message;
        EXPECT_EQ(info.minutes_left, 33);
        // The path in info is that of the file found, even when the folder was given.
        EXPECT_EQ(info.path, (node / "DOOR32.SYS").string());
      } else {
        EXPECT_FALSE(read);
        // Here too the message begins with the file's path for both ways in, so one expected text
        // does for each case.
        EXPECT_EQ(message, (node / "DOOR32.SYS").string() + ": " + c.message);
      }
    }
  }
}

}  // namespace
