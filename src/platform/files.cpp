#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/cp437.h"

namespace {

// Where each failure is reported from, as the run time names the place.
constexpr FarPtr kCreatePlace{0x0000, 0x0F3A};
constexpr FarPtr kWritePlace{0x0000, 0x0F9C};
constexpr FarPtr kClosePlace{0x0000, 0x0FD1};

void WriteAll(Machine& m, TextFile& f, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(f.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RunError(m, n < 0 && errno != ENOSPC ? DosErrorFromErrno(errno) : 101, kWritePlace);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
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
    case ENOSPC:
    case EDQUOT:
    case EIO: return 101;
    default: return 5;
  }
}

TextFile::~TextFile() {
  if (fd >= 0) ::close(fd);
}

void FileCreate(Machine& m, TextFile& f, std::string_view name) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  std::string path = Cp437ToUtf8(name);
  f.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (f.fd < 0) RunError(m, DosErrorFromErrno(errno), kCreatePlace);
}

void FileWrite(Machine& m, TextFile& f, std::string_view bytes) { WriteAll(m, f, bytes); }

void FileWriteLineEnd(Machine& m, TextFile& f) { WriteAll(m, f, "\r\n"); }

void FileClose(Machine& m, TextFile& f) {
  int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) RunError(m, DosErrorFromErrno(errno), kClosePlace);
}
