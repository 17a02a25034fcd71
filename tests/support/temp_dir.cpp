/*
 * Makes a uniquely named directory under the system's temporary path, lists and reads what is in
 * it, and deletes the tree when the object goes. Construction throws on failure, while destruction
 * drops errors. The stored path is all the methods share.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vorn-test-XXXXXX").string();
  // mkdtemp fills in the six X's in place, so it needs a writable buffer.
  if (!mkdtemp(pattern.data()))
    throw fs::filesystem_error("cannot make a temporary directory", pattern,
                               std::error_code(errno, std::generic_category()));
  path = pattern;
  // A child that drops root must still enter it.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken the owner's rights away to make writes fail.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no promised order; sorting lets callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
