// A tmpfs of a few KiB mounted for one test, so that writes run out of room
// as on a full disk. Mounting needs root (the tests run as root); a test
// skips, saying why, where it cannot.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

struct SmallTmpfs {
  std::filesystem::path path;
  bool mounted = false;
  std::string why_not;

  SmallTmpfs(const std::filesystem::path& where, const std::string& size) : path(where) {
    std::filesystem::create_directories(path);
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0)
      mounted = true;
    else
      why_not = "cannot mount a tmpfs: " + std::string(std::strerror(errno));
  }
  ~SmallTmpfs() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
};
