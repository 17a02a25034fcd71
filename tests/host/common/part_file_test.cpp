// Files put in place whole: the temporary file is new and unguessable, what
// stood at the target is replaced, and nothing that appeared meanwhile is.
#include "host/common/part_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void Put(PartFile& f, const std::string& text) {
  ASSERT_EQ(write(f.fd, text.data(), text.size()), ssize_t(text.size()));
}

TEST(PartFile, ThePartIsARandomNewFileBesideTheTarget) {
  TempWorkDir work;
  // The fixed name of old, planted as a link to a file outside: not used.
  std::ofstream("victim") << "kept";
  fs::create_symlink("victim", "v.gif.part");
  PartFile a, b;
  ASSERT_EQ(PartCreate(a, "v.gif"), "");
  ASSERT_EQ(PartCreate(b, "v.gif"), "");
  EXPECT_TRUE(std::regex_match(a.part, std::regex(R"(v\.gif\.[0-9a-f]{16}\.part)"))) << a.part;
  EXPECT_NE(a.part, b.part);
  EXPECT_FALSE(fs::is_symlink(a.part));
  EXPECT_EQ(fs::file_size(a.part), 0u);
  PartDiscard(a);
  PartDiscard(b);
  EXPECT_EQ(work.Read("victim"), "kept");
  EXPECT_EQ(work.Files(), (std::vector<std::string>{"v.gif.part", "victim"}));
}

// What is at the target when the part is made, what arrives there while it
// is written, and what the target holds after PartPlace.
TEST(PartFile, PlacingReplacesOnlyWhatStoodThereAtTheStart) {
  struct Case {
    const char* what;
    std::function<void()> before, meanwhile;
    const char* error;
    const char* after;  // the target's bytes
  };
  auto old_file = [] { std::ofstream("t") << "old"; };
  const Case cases[] = {
      {"a free name", [] {}, [] {}, "", "new"},
      {"a file there", old_file, [] {}, "", "new"},
      {"a file that appeared", [] {}, old_file, std::strerror(EEXIST), "old"},
      {"a file replaced meanwhile", old_file,
       [] {
         std::ofstream("o") << "other";  // made while the old one lives: another inode
         fs::rename("o", "t");
       },
       std::strerror(EEXIST), "other"},
      {"a file removed meanwhile", old_file, [] { fs::remove("t"); }, "", "new"},
      {"a link there", [] { fs::create_symlink("victim", "t"); }, [] {}, "", "new"},
      {"a link that appeared", [] {}, [] { fs::create_symlink("victim", "t"); },
       std::strerror(EEXIST), "outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempWorkDir work;
    std::ofstream("victim") << "outside";
    c.before();
    PartFile f;
    ASSERT_EQ(PartCreate(f, "t"), "");
    Put(f, "new");
    c.meanwhile();
    EXPECT_EQ(PartPlace(f), c.error);
    EXPECT_EQ(work.Read("t"), c.after);
    EXPECT_EQ(work.Read("victim"), "outside");
    std::vector<std::string> left = work.Files();
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.ends_with(".part"); }),
              0);
  }
}

TEST(PartFile, APlaceThatCannotHoldItIsToldAtOnce) {
  TempWorkDir work;
  fs::create_directory("folder");
  const std::pair<const char*, int> cases[] = {{"folder", EISDIR}, {"missing/t", ENOENT}};
  for (const auto& [name, error] : cases) {
    SCOPED_TRACE(name);
    PartFile f;
    EXPECT_EQ(PartCreate(f, name), std::strerror(error));
    EXPECT_EQ(f.fd, -1);
  }
  EXPECT_EQ(work.Files(), std::vector<std::string>{"folder"});
}

}  // namespace
