// The tests' temporary directory: made fresh, gone afterwards, and a loud
// failure where it cannot be made.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

TEST(TempDir, IsFreshAndGoesWithEverythingInIt) {
  // A copy of the path that outlives the directory object, for the check after the scope.
  fs::path kept;
  {
    TempDir dir;
    kept = dir.path;
    EXPECT_TRUE(fs::is_directory(dir.path));
    EXPECT_TRUE(dir.Files().empty());
    fs::create_directory(dir.path / "sub");
    std::ofstream(dir.path / "sub" / "f") << "x";
    // Each stream is a temporary, closed at the end of its statement, so the bytes are on file
    // before Read.
    std::ofstream(dir.path / "b") << "bytes";
    std::ofstream(dir.path / "a");
    // "f" is absent because the listing does not go into subdirectories.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a", "b", "sub"}));
    EXPECT_EQ(dir.Read("b"), "bytes");
    EXPECT_EQ(dir.Read("missing"), "");
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDir, ThatCannotBeMadeThrowsNamingWhere) {
  ScopedEnv tmpdir("TMPDIR", "/proc");  // a directory where not even root makes one
  try {
    TempDir dir;
    FAIL() << "made " << dir.path;
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("/proc/vorn-test-"), std::string::npos) << e.what();
  }
}

TEST(TempWorkDir, IsTheWorkingDirectoryWhileItLives) {
  fs::path before = fs::current_path();
  {
    TempWorkDir dir;
    EXPECT_EQ(fs::current_path(), dir.path);
  }
  // The derived destructor runs before its TempDir base, so the process leaves the directory
  // before it is removed.
  EXPECT_EQ(fs::current_path(), before);
}

}  // namespace
