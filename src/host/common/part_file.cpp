// Linked into place with renameat2: RENAME_NOREPLACE where the target was
// free, RENAME_EXCHANGE where a file stood there, so that what comes out
// under the temporary name can be checked to be that file before it is
// removed (anything else is swapped back and kept).
#include "host/common/part_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

std::string RandomName(const std::string& path) {
  uint8_t bytes[8];
  for (size_t got = 0; got < sizeof bytes;) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0)
      got += size_t(n);
    else if (errno != EINTR)
      break;  // unreachable on Linux >= 3.17; O_EXCL still holds
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name = path + ".";
  for (uint8_t b : bytes) name += {kHex[b >> 4], kHex[b & 15]};
  return name + ".part";
}

// Where the file system has no renameat2 flags (EINVAL), link(2), which
// fails as well when the name is taken.
bool PutNew(const PartFile& f) {
  if (renameat2(AT_FDCWD, f.part.c_str(), AT_FDCWD, f.path.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL || link(f.part.c_str(), f.path.c_str()) != 0) return false;
  unlink(f.part.c_str());
  return true;
}

// Swaps the new file in for the one found at PartCreate; false with errno
// EEXIST when the target is now something else, which is put back.
bool Exchange(const PartFile& f) {
  if (renameat2(AT_FDCWD, f.part.c_str(), AT_FDCWD, f.path.c_str(), RENAME_EXCHANGE) != 0)
    return errno == ENOENT && PutNew(f);  // it went meanwhile
  struct stat st {};
  if (lstat(f.part.c_str(), &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino) {
    unlink(f.part.c_str());
    return true;
  }
  renameat2(AT_FDCWD, f.part.c_str(), AT_FDCWD, f.path.c_str(), RENAME_EXCHANGE);
  errno = EEXIST;
  return false;
}

}  // namespace

std::string PartCreate(PartFile& f, const std::string& path) {
  PartDiscard(f);
  f = PartFile{};
  f.path = path;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    f.replaces = true;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string part = RandomName(path);
    int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      f.part = part;
      f.fd = fd;
      return "";
    }
    if (errno != EEXIST) return std::strerror(errno);
  }
  return std::strerror(EEXIST);
}

std::string PartPlace(PartFile& f) {
  int error = 0;
  if (f.fd >= 0 && close(f.fd) != 0) error = errno;
  f.fd = -1;
  if (error == 0) {
    bool placed = f.replaces ? Exchange(f) : PutNew(f);
    if (placed) {
      f.part.clear();
      return "";
    }
    error = errno;
  }
  PartDiscard(f);
  return std::strerror(error);
}

void PartDiscard(PartFile& f) {
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
  if (!f.part.empty()) unlink(f.part.c_str());
  f.part.clear();
}
