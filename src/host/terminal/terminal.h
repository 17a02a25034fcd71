// The terminal host: shows text memory on a real terminal and turns its
// input into DOS key bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/terminal/terminal_output.h"
#include "platform/machine.h"

// What lies between the connection and the host, such as telnet: it sees
// every byte read before the key decoder does, and every byte of the screen
// before it is written.
struct TerminalLink {
  virtual ~TerminalLink() = default;
  // Appends the key bytes among `bytes` to `keys`, and to `reply` what must
  // go back to the caller at once.
  virtual void FromCaller(std::string_view bytes, std::string& keys, std::string& reply) = 0;
  // Appends `bytes` to `wire` as the connection carries them.
  virtual void ToCaller(std::string_view bytes, std::string& wire) = 0;
  // True, with the size, when the caller told a new window size since the
  // last call (telnet's NAWS): for the host, a resize of the terminal.
  virtual bool NewWindowSize(int& /*columns*/, int& /*rows*/) { return false; }
  // True, with the size, when the caller has told one at all: for a host
  // that sizes itself to the caller's window from the start.
  virtual bool WindowSize(int& /*columns*/, int& /*rows*/) { return false; }
};

struct TerminalOptions {
  enum class Charset { Auto, Utf8, Cp437 } charset = Charset::Auto;
  const char* program_name = "";  // for messages on stderr: the caller's name
  int in_fd = 0;                  // the caller's keys
  int out_fd = 1;                 // the caller's screen (the same socket as in_fd on a door)
  // A caller whose screen is 80x25 in colour whatever the environment says
  // (a door's socket): no size check, Charset Auto taken as CP437.
  bool fixed_screen = false;
  TerminalLink* link = nullptr;
  std::string typed_ahead;  // keys (already past the link) typed before the host started
  // Set by the time the run ends (a door's limit): a line for the caller
  // below the final screen, in the same write.
  const std::string* farewell = nullptr;
  uint64_t output_stall_ns =
      kOutputStallNs;  // output making no room this long: the caller has gone
};

// "vorn-ask: needs a terminal of at least 80x25 characters; this one is 60x20"
std::string TerminalSizeLine(const char* program_name, int columns, int rows);

// Runs `program` on a fresh machine connected to the caller (standard input
// and output unless told otherwise); returns the exit code it halted with.
// The terminal is restored on every path out.
int RunOnTerminal(const TerminalOptions& options, const std::function<void(Machine&)>& program);
