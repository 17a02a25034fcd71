#include "host/door/door_dropfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/command_line.h"

namespace {

constexpr const char* kDropNames[] = {"door32.sys", "door.sys", "dorinfo1.def"};
// The last line any of the three is read to; what follows is not split.
constexpr size_t kLastLine = 20;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < kLastLine) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The value as a message can show it: printable ASCII, the rest as \xNN.
std::string Shown(std::string_view s) {
  std::string out = "\"";
  for (char c : s.substr(0, 32)) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127 && b != '"' && b != '\\') {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  if (s.size() > 32) out += "...";
  return out + "\"";
}

// Whether `s` is `word` in any case.
bool IsWord(std::string_view s, std::string_view word) {
  return s.size() == word.size() && strncasecmp(s.data(), word.data(), s.size()) == 0;
}

// One needed line of a drop file, read into `value` by `parse`.
struct LineReader {
  const std::vector<std::string_view>& lines;
  DropError& error;

  bool Line(int line, const char* name, std::string_view& value) {
    if (line > static_cast<int>(lines.size())) {
      error = {line, std::string("(") + name + ") is missing"};
      return false;
    }
    value = lines[line - 1];
    return true;
  }

  bool Text(int line, const char* name, std::string_view& value) {
    if (!Line(line, name, value)) return false;
    value = Trim(value);
    return true;
  }

  // A number is the line as it is, blanks included.
  bool Number(int line, const char* name, long& value, long smallest = 0, long largest = INT_MAX) {
    std::string_view text;
    if (!Line(line, name, text)) return false;
    std::string why;
    if (ReadNumber(text, smallest, largest, value, why)) return true;
    error = {line, std::string("(") + name + ") is " + why + ": " + Shown(text)};
    return false;
  }
};

// The handle is a descriptor, or -1 for none (a door on standard input and
// output).
bool Door32(LineReader& r, DropInfo& info) {
  long comm = 0, emulation = 0;
  if (!r.Number(1, "comm type", comm) || !r.Number(2, "comm handle", info.handle, -1) ||
      !r.Number(9, "minutes left", info.minutes_left) || !r.Number(10, "emulation", emulation))
    return false;
  info.comm_type = static_cast<int>(comm);
  info.ansi = emulation != 0;
  return true;
}

// "COM0:" is the local console, "COM1:" and up a serial port.
bool DoorSys(LineReader& r, DropInfo& info) {
  std::string_view port;
  if (!r.Text(1, "port", port)) return false;
  std::string_view digits = port;
  if (digits.size() >= 3 && strncasecmp(digits.data(), "COM", 3) == 0) digits.remove_prefix(3);
  if (!digits.empty() && digits.back() == ':') digits.remove_suffix(1);
  long number = 0;
  std::string why;
  if (digits.size() == port.size() || !ReadNumber(digits, 0, INT_MAX, number, why)) {
    // Digits alone that are no number are too many of them.
    bool too_large = digits.size() < port.size() && !digits.empty() &&
                     digits.find_first_not_of("0123456789") == std::string_view::npos;
    r.error = {1, too_large ? "(port) number is " + why + ": " + Shown(port)
                            : "(port) is not COMn: " + Shown(port)};
    return false;
  }
  info.comm_type = number == 0 ? 0 : 1;
  if (!r.Number(19, "minutes left", info.minutes_left)) return false;
  std::string_view graphics;
  if (!r.Text(20, "graphics", graphics)) return false;
  if (IsWord(graphics, "GR")) {
    info.ansi = true;
  } else if (IsWord(graphics, "NG") || IsWord(graphics, "7E")) {
    info.ansi = false;
  } else {
    r.error = {20, "(graphics) is not GR or NG: " + Shown(graphics)};
    return false;
  }
  return true;
}

bool DorInfo(LineReader& r, DropInfo& info) {
  long graphics = 0;
  if (!r.Number(10, "graphics", graphics) || !r.Number(12, "minutes left", info.minutes_left))
    return false;
  info.ansi = graphics != 0;
  return true;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first drop file of the directory, in the order of kDropNames; among
// names that differ only in case, the smallest, so the choice is stable.
bool FindInDirectory(const std::string& dir, std::string& found, std::string& message) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    message = dir + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::string best[std::size(kDropNames)];
  while (dirent* e = readdir(d)) {
    for (size_t i = 0; i < std::size(kDropNames); ++i) {
      if (strcasecmp(e->d_name, kDropNames[i]) != 0) continue;
      if (best[i].empty() || e->d_name < best[i]) best[i] = e->d_name;
    }
  }
  closedir(d);
  for (const std::string& name : best) {
    if (name.empty()) continue;
    found = dir + (dir.back() == '/' ? "" : "/") + name;
    return true;
  }
  message = dir + ": holds no door32.sys, door.sys or dorinfo1.def";
  return false;
}

const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

bool Fails(std::string& message, const std::string& path, const std::string& why) {
  message = path + ": " + why;
  return false;
}

// Reads a drop file whole. Its kind is looked at before it is opened, since
// opening a device can be an act of its own (a watchdog starts counting) and
// a FIFO's open waits for a writer; the open descriptor is looked at again,
// for a file swapped in between.
bool ReadDropFile(const std::string& path, std::string& text, std::string& message) {
  struct stat named {
  }, opened{};
  const std::string unreadable = "cannot be read: ";
  if (stat(path.c_str(), &named) != 0)
    return Fails(message, path, unreadable + std::strerror(errno));
  if (!S_ISREG(named.st_mode))
    return Fails(message, path,
                 std::string("not a regular file (") + KindOfFile(named.st_mode) + ")");
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fails(message, path, unreadable + std::strerror(errno));
  bool same = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev &&
              opened.st_ino == named.st_ino;
  if (!same) {
    close(fd);
    return Fails(message, path, "changed while it was opened");
  }
  const std::string most = " bytes; a drop file may have at most " + std::to_string(kDropFileMax);
  if (static_cast<uint64_t>(opened.st_size) > kDropFileMax) {
    close(fd);
    return Fails(message, path, "is " + std::to_string(opened.st_size) + most);
  }
  // One byte more than may be, to see a file that grew since fstat.
  text.resize(kDropFileMax + 1);
  size_t got = 0;
  ssize_t n = 0;
  while (got < text.size() &&
         ((n = read(fd, text.data() + got, text.size() - got)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) got += static_cast<size_t>(n);
  int error = errno;
  close(fd);
  text.resize(got);
  if (n < 0) return Fails(message, path, unreadable + std::strerror(error));
  if (got > kDropFileMax)
    return Fails(message, path, "is more than " + std::to_string(kDropFileMax) + most);
  return true;
}

}  // namespace

bool DropKindOfName(std::string_view name, DropKind& kind) {
  auto is = [&](const char* n) {
    return name.size() == std::strlen(n) && strncasecmp(name.data(), n, name.size()) == 0;
  };
  if (is("door32.sys")) {
    kind = DropKind::Door32;
    return true;
  }
  if (is("door.sys")) {
    kind = DropKind::DoorSys;
    return true;
  }
  // DORINFOn.DEF: n is the node (1 on a one-line board), one or more digits.
  constexpr std::string_view kHead = "dorinfo", kTail = ".def";
  if (name.size() <= kHead.size() + kTail.size()) return false;
  if (strncasecmp(name.data(), kHead.data(), kHead.size()) != 0) return false;
  if (strncasecmp(name.data() + name.size() - kTail.size(), kTail.data(), kTail.size()) != 0)
    return false;
  std::string_view node = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  if (!std::all_of(node.begin(), node.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  kind = DropKind::DorInfo;
  return true;
}

bool DropParse(DropKind kind, std::string_view text, DropInfo& info, DropError& error) {
  std::vector<std::string_view> lines = SplitLines(text);
  LineReader r{lines, error};
  info = DropInfo{};
  info.kind = kind;
  switch (kind) {
    case DropKind::Door32: return Door32(r, info);
    case DropKind::DoorSys: return DoorSys(r, info);
    case DropKind::DorInfo: return DorInfo(r, info);
  }
  return false;
}

bool DropLoad(const std::string& path, DropInfo& info, std::string& message) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    message = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::string file = path;
  if (S_ISDIR(st.st_mode) && !FindInDirectory(path, file, message)) return false;
  DropKind kind{};
  if (!DropKindOfName(BaseName(file), kind)) {
    message = file + ": not the name of a drop file (door32.sys, door.sys or dorinfo1.def)";
    return false;
  }
  std::string text;
  if (!ReadDropFile(file, text, message)) return false;
  DropError error;
  if (DropParse(kind, text, info, error)) {
    info.path = file;
    return true;
  }
  message = file + ": line " + std::to_string(error.line) + " " + error.what;
  return false;
}
