// A fresh directory that a test works in: created and entered on
// construction, left and removed on destruction, so tests that write files
// may run in parallel.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

struct TempWorkDir {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path path;

  TempWorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    path = pattern;
    std::filesystem::current_path(path);
  }
  ~TempWorkDir() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
  }
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;

  // The bytes of a file in the directory.
  std::string Contents(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The names in the directory, as the file system spells them.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    return names;
  }
};
