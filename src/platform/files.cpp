#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace {

// Where each failure is reported from, as the run time names the place.
constexpr FarPtr kCreatePlace{0x0000, 0x0F3A};
constexpr FarPtr kWritePlace{0x0000, 0x0F9C};
constexpr FarPtr kClosePlace{0x0000, 0x0FD1};

// Eight letters or digits from the kernel's random source: a temporary's
// name nobody can plant in advance.
std::string RandomSuffix() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8] = {};
  if (::getentropy(bytes, sizeof bytes) != 0) return {};
  std::string out;
  for (unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
  return out;
}

std::string Directory(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void RemoveTemporary(TextFile& f) {
  if (!f.temp.empty()) ::unlink(f.temp.c_str());
  f.temp.clear();
}

void Drop(TextFile& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  RemoveTemporary(f);
}

// The run time's error for the caller; the file (CP437) and the system's
// reason kept for the sysop's log.
[[noreturn]] void Fail(Machine& m, TextFile& f, int err, std::string_view file, FarPtr place,
                       std::string_view why = {}) {
  Drop(f);
  f.failure = Cp437ToUtf8(file) + ": " + std::strerror(err);
  if (!why.empty()) f.failure += " (" + std::string(why) + ")";
  RunError(m, DosErrorFromErrno(err), place);
}

void WriteAll(Machine& m, TextFile& f, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(f.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(m, f, n < 0 ? errno : ENOSPC, f.wanted, kWritePlace);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Gives the temporary the name `path` unless something has it: 0, or the
// errno (EEXIST: taken). The temporary is gone afterwards only when the
// name came from a rename.
int Publish(TextFile& f, const std::string& path) {
#if defined(__EMSCRIPTEN__)
  // The page's file system has no hard links, and nothing but this program
  // writes in its directory.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return EEXIST;
  if (::rename(f.temp.c_str(), path.c_str()) != 0) return errno;
  f.temp.clear();
  return 0;
#else
  if (::link(f.temp.c_str(), path.c_str()) == 0) return 0;
  int err = errno;
#if defined(__linux__)
  // A file system without hard links may still rename without replacing.
  if (err != EPERM && err != EMLINK && err != ENOSYS && err != EOPNOTSUPP) return err;
  if (::renameat2(AT_FDCWD, f.temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
    return errno == EINVAL ? err : errno;
  f.temp.clear();
  return 0;
#else
  return err;
#endif
#endif
}

// The new name itself is on the disk only once its directory is; a file
// system that cannot say so has the name already.
void SyncDirectory(const std::string& path) {
  std::string dir = Directory(path);
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case EEXIST: return 80;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return 101;
    default: return 5;
  }
}

std::string SeriesName(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  size_t cut = dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)
                   ? name.size()
                   : dot;
  return std::string(name.substr(0, cut)) + "-" + std::to_string(n) + std::string(name.substr(cut));
}

TextFile::~TextFile() { Drop(*this); }

void FileCreate(Machine& m, TextFile& f, std::string_view name) {
  Drop(f);
  f.wanted = name;
  f.name.clear();
  f.failure.clear();
  std::string path = Cp437ToUtf8(name);
  std::string dir = Directory(path);
  std::string base = path.substr(dir.size());
  int err = EEXIST;
  for (int tries = 0; tries < 100 && err == EEXIST; ++tries) {
    std::string suffix = RandomSuffix();
    if (suffix.empty()) {
      err = errno;
      break;
    }
    f.temp = dir + "." + base + "." + suffix + ".tmp";
    f.fd = ::open(f.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (f.fd >= 0) return;
    err = errno;
    f.temp.clear();  // not ours
  }
  Fail(m, f, err, name, kCreatePlace);
}

void FileWrite(Machine& m, TextFile& f, std::string_view bytes) { WriteAll(m, f, bytes); }

void FileWriteLineEnd(Machine& m, TextFile& f) { WriteAll(m, f, "\r\n"); }

void FileClose(Machine& m, TextFile& f) {
  if (::fsync(f.fd) != 0 && errno != EINVAL) Fail(m, f, errno, f.wanted, kClosePlace);
  int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) Fail(m, f, errno, f.wanted, kClosePlace);
  for (int n = 1; n <= kLastInSeries; ++n) {
    std::string name = SeriesName(f.wanted, n);
    std::string path = Cp437ToUtf8(name);
    int err = Publish(f, path);
    if (err == EEXIST) continue;
    if (err != 0) Fail(m, f, err, name, kClosePlace);
    RemoveTemporary(f);
    SyncDirectory(path);
    f.name = name;
    return;
  }
  Fail(m, f, EEXIST, SeriesName(f.wanted, kLastInSeries), kClosePlace,
       "every name from " + Cp437ToUtf8(f.wanted) + " to this one is taken");
}
