/*
 * Turns a path into the facts of one drop file. DropLoad settles on a file, takes the kind from
 * its name alone, reads the text and hands it to DropParse, which splits it and runs the parser
 * for that kind. The parsers fetch lines by number through a LineReader, which shares the split
 * lines and the error between them. The first line that fails stops the parse and is the one
 * reported.
 */
#include "host/door_dropfile.h"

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

namespace {

// The order is the preference when a directory holds several. A directory is searched for
// dorinfo1.def only; another node's file has to be named in the path itself.
constexpr const char* kDropNames[] = {"door32.sys", "door.sys", "dorinfo1.def"};

// The lines are views into `text`, which must outlive them. Blank lines are kept, so line numbers
// stay right, but a final line feed adds no line: "1\r\n2\r\n" gives two.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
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
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value as a message can show it: printable ASCII, the rest as \xNN.
std::string Shown(std::string_view s) {
  std::string out = "\"";
  // Quotes and backslashes are escaped too, so the closing quote and a \xNN in the message can't
  // be mistaken for the file's own bytes.
  for (char c : s.substr(0, 32)) {
    // Without the cast a byte from 128 up could be negative as a char and print as more than two
    // hex digits.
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

// Takes one optional sign and then digits only; on failure `value` is left as it was.
bool ParseLong(std::string_view s, long& value) {
  if (s.empty()) return false;
  bool negative = s.front() == '-';
  if (s.front() == '-' || s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // Tested before the multiplication, as a signed overflow is undefined. With a 64-bit long,
    // 922337203685477580 may still take a 7 but not an 8.
    if (v > (LONG_MAX - (c - '0')) / 10) return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

// One needed line of a drop file, read into `value` by `parse`.
struct LineReader {
  const std::vector<std::string_view>& lines;
  DropError& error;

  // `line` counts from 1. A blank line counts as present here; it is Number that refuses it, for
  // having no digits.
  bool Text(int line, const char* name, std::string_view& value) {
    if (line > static_cast<int>(lines.size())) {
      error = {line, std::string("(") + name + ") is missing"};
      return false;
    }
    value = Trim(lines[line - 1]);
    return true;
  }

  // `value` is already written when the range check fails, so a caller must not use it after
  // false.
  bool Number(int line, const char* name, long& value, long smallest) {
    std::string_view text;
    if (!Text(line, name, text)) return false;
    if (!ParseLong(text, value)) {
      error = {line, std::string("(") + name + ") is not a number: " + Shown(text)};
      return false;
    }
    if (value < smallest) {
      error = {line, std::string("(") + name + ") is below " + std::to_string(smallest) + ": " +
                         Shown(text)};
      return false;
    }
    return true;
  }
};

bool Door32(LineReader& r, DropInfo& info) {
  long comm = 0, emulation = 0;
  // The tests run in line order, so the earliest bad line is reported. The handle has no lower
  // bound because -1 is a valid answer there.
  if (!r.Number(1, "comm type", comm, 0) || !r.Number(2, "comm handle", info.handle, LONG_MIN) ||
      !r.Number(9, "minutes left", info.minutes_left, 0) ||
      !r.Number(10, "emulation", emulation, 0))
    return false;
  // Clamped, since a plain cast could turn 4294967298 into 2, which means telnet.
  info.comm_type = static_cast<int>(std::min<long>(comm, INT_MAX));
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
  // Equal sizes mean that nothing was stripped, so a bare "1" is refused. "COM1:" leaves "1",
  // while "COM:" leaves no digits and fails in ParseLong.
  if (digits.size() == port.size() || !ParseLong(digits, number) || number < 0) {
    r.error = {1, "(port) is not COMn: " + Shown(port)};
    return false;
  }
  info.comm_type = number == 0 ? 0 : 1;
  if (!r.Number(19, "minutes left", info.minutes_left, 0)) return false;
  std::string_view graphics;
  if (!r.Text(20, "graphics", graphics)) return false;
  if (strncasecmp(graphics.data(), "GR", 2) == 0 && graphics.size() == 2) {
    info.ansi = true;
  } else if (graphics.size() == 2 && (strncasecmp(graphics.data(), "NG", 2) == 0 ||
                                      strncasecmp(graphics.data(), "7E", 2) == 0)) {
    info.ansi = false;
  } else {
    r.error = {20, "(graphics) is not GR or NG: " + Shown(graphics)};
    return false;
  }
  return true;
}

bool DorInfo(LineReader& r, DropInfo& info) {
  long graphics = 0;
  if (!r.Number(10, "graphics", graphics, 0) || !r.Number(12, "minutes left", info.minutes_left, 0))
    return false;
  // Any number but 0 counts as ANSI. The connection fields keep the defaults DropParse gave them.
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
      // readdir gives names in no fixed order, so the smallest is kept: DOOR.SYS wins over
      // door.sys, as capitals sort first. The name is copied because the next readdir may
      // overwrite the entry.
      if (best[i].empty() || e->d_name < best[i]) best[i] = e->d_name;
    }
  }
  closedir(d);
  for (const std::string& name : best) {
    if (name.empty()) continue;
    // `dir` is not empty here: DropLoad's stat has already failed on an empty path.
    found = dir + (dir.back() == '/' ? "" : "/") + name;
    return true;
  }
  message = dir + ": holds no door32.sys, door.sys or dorinfo1.def";
  return false;
}

bool ReadWhole(const std::string& path, std::string& text, std::string& message) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char buffer[4096];
  // A failed open starts at -1, skips the loop and shares the error branch below with a failed
  // read.
  ssize_t n = fd < 0 ? -1 : 0;
  while (fd >= 0 && ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  // Saved before close, which may change errno.
  int error = errno;
  if (fd >= 0) close(fd);
  if (n < 0) {
    message = path + ": cannot be read: " + std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace

bool DropKindOfName(std::string_view name, DropKind& kind) {
  // The length is compared first because `name` is a view and need not end in a NUL.
  auto is = [&](const char* n) { return name.size() == std::strlen(n) && strncasecmp(name.data(), n, name.size()) == 0; };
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
  // Leaves at least one character for the node, which the digit test below needs, as all_of is
  // true for an empty range. It also keeps the subtractions from wrapping. "dorinfo.def" stops
  // here; "DORINFO12.DEF" goes on with "12".
  if (name.size() <= kHead.size() + kTail.size()) return false;
  if (strncasecmp(name.data(), kHead.data(), kHead.size()) != 0) return false;
  if (strncasecmp(name.data() + name.size() - kTail.size(), kTail.data(), kTail.size()) != 0) return false;
  std::string_view node = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  if (!std::all_of(node.begin(), node.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  kind = DropKind::DorInfo;
  return true;
}

bool DropParse(DropKind kind, std::string_view text, DropInfo& info, DropError& error) {
  std::vector<std::string_view> lines = SplitLines(text);
  LineReader r{lines, error};
  // Starts from the defaults, so nothing of an earlier parse stays behind. After a failure `info`
  // may be partly filled.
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
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    message = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::string file = path;
  // `file` changes only when the path is a directory; FindInDirectory has filled `message` when it
  // fails.
  if (S_ISDIR(st.st_mode) && !FindInDirectory(path, file, message)) return false;
  DropKind kind{};
  if (!DropKindOfName(BaseName(file), kind)) {
    message = file + ": not the name of a drop file (door32.sys, door.sys or dorinfo1.def)";
    return false;
  }
  std::string text;
  if (!ReadWhole(file, text, message)) return false;
  DropError error;
  if (DropParse(kind, text, info, error)) return true;
  message = file + ": line " + std::to_string(error.line) + " " + error.what;
  return false;
}
