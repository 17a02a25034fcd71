// A fresh directory for one test under $TMPDIR (or /tmp), so that tests that
// write files may run in parallel. Made on construction (a failure throws,
// naming the reason), removed with everything in it on destruction.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct TempDir {
  std::filesystem::path path;

  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The names in the directory, as the file system spells them, sorted.
  std::vector<std::string> Files() const;
  // The bytes of a file in the directory; empty when there is none.
  std::string Read(const std::string& name) const;
};

// A TempDir that is the working directory while it lives.
struct TempWorkDir : TempDir {
  std::filesystem::path previous = std::filesystem::current_path();

  TempWorkDir() { std::filesystem::current_path(path); }
  ~TempWorkDir() { std::filesystem::current_path(previous); }
};
