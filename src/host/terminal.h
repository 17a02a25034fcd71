// The terminal host: shows text memory on a real terminal and turns its
// input into DOS key bytes.
#pragma once

#include <functional>

#include "platform/machine.h"

struct TerminalOptions {
  enum class Charset { Auto, Utf8, Cp437 } charset = Charset::Auto;
  const char* program_name = "vorn-ask";  // for messages on stderr
};

// Runs `program` on a fresh machine connected to standard input and output;
// returns the exit code it halted with. The terminal is restored on every
// path out.
int RunOnTerminal(const TerminalOptions& options, const std::function<void(Machine&)>& program);
