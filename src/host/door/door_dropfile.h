// The drop file a bulletin board writes for a door: DOOR32.SYS, DOOR.SYS or
// DORINFO1.DEF. Only what the door needs is read: how the caller is
// connected, the minutes left and whether the caller has ANSI. Names and
// security levels are not looked at, so CP437 bytes in them do no harm.
//
//   DOOR32.SYS    line 1 comm type (0 local, 1 serial, 2 telnet), line 2 comm
//                 or socket handle, line 9 minutes left, line 10 emulation
//                 (0 ASCII, 1 and up ANSI or better)
//   DOOR.SYS      line 1 port (COM0: local), line 19 minutes left, line 20
//                 GR (graphics) or NG / 7E (none)
//   DORINFO1.DEF  line 10 graphics (0 none), line 12 minutes left
//
// Lines end in CR LF or LF; a missing line that is not needed is no error.
// A number is its digits alone (ReadNumber); blanks around a word (the
// port, GR) are allowed. A drop file is a regular file of at most 64 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class DropKind : uint8_t { Door32, DoorSys, DorInfo };

struct DropInfo {
  DropKind kind = DropKind::Door32;
  int comm_type = 0;  // 0 local, 1 serial, 2 telnet; DOOR.SYS and DORINFO: 0 or 1
  long handle = -1;   // DOOR32.SYS line 2
  long minutes_left = 0;
  bool ansi = true;
  std::string path;  // the file read, by DropLoad
  friend bool operator==(const DropInfo&, const DropInfo&) = default;
};

inline constexpr size_t kDropFileMax = 64 * 1024;

// What went wrong with a drop file; `line` is 0 when no one line is to blame.
struct DropError {
  int line = 0;
  std::string what;
  friend bool operator==(const DropError&, const DropError&) = default;
};

// The kind of drop file a name (any case) stands for; false for none.
// DORINFOn.DEF, the node's own name on many boards, counts as DORINFO1.DEF.
bool DropKindOfName(std::string_view file_name, DropKind& kind);

// Reads the text of a drop file of `kind`, never a byte outside `text`;
// false with `error` filled when a needed line is missing or not what it
// must be. The message shows the file's bytes only as printable ASCII.
bool DropParse(DropKind kind, std::string_view text, DropInfo& info, DropError& error);

// Finds and reads the drop file at `path`, a file or a directory holding
// door32.sys, door.sys or dorinfo1.def (the first found in that order, any
// case). Only a regular file is opened (a FIFO, a device or a directory at
// the name, or at the end of its symlink, is refused without a read), and
// only one of at most kDropFileMax bytes is read. On failure, false and
// `message`: one line naming the file (and the line) at fault, without the
// program's name or a line end.
bool DropLoad(const std::string& path, DropInfo& info, std::string& message);
