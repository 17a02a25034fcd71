// The door host: the terminal host on a bulletin board's connection. The
// board either hands over standard input and output (doing the telnet work
// itself) or names the caller's own socket in a drop file; with --telnet the
// program is the telnet server itself, on standard input and output.
#pragma once

#include <functional>
#include <string>

#include "host/door/door_limits.h"
#include "host/terminal/terminal.h"

// What the program is shown on once the caller is admitted.
using DoorScreen = int (*)(const TerminalOptions&, const std::function<void(Machine&)>&);

struct DoorOptions {
  std::string dropfile;               // a drop file or the directory holding one
  int socket_fd = -1;                 // --socket: the caller's telnet socket
  bool telnet = false;                // --telnet: be the telnet server on stdio
  bool no_telnet = false;             // --no-telnet: a socket's bytes are keys as they are
  long time_left = kNoTimeLimit;      // --time-left MINUTES
  long idle_seconds = -1;             // --idle SECONDS; -1: the default
  DoorScreen screen = RunOnTerminal;  // the text screen, or another host of a terminal
  // The window the program needs, waited for when a telnet caller tells a
  // smaller one; 0 x 0: the screen sizes itself to any window.
  int columns_needed = 0, rows_needed = 0;
};

inline constexpr uint32_t kDefaultIdleSeconds = 300;

// True when the options make the program a door (a drop file, --socket or
// --telnet), which brings the idle limit with it.
bool IsDoor(const DoorOptions& door);

// Runs `program` as a door; messages begin with `terminal.program_name`.
// Returns the exit code: the program's, 1 when the door cannot start (a bad
// drop file, an ASCII caller, a window too small), 255 when the caller went.
int RunDoor(const DoorOptions& door, TerminalOptions terminal,
            const std::function<void(Machine&)>& program);
