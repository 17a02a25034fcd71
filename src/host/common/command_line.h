// A program's command line as one table of options: the usage line, --help
// and the parser are all made from it, so an option cannot be parsed and
// left undocumented. Both programs' mains use it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CommandOption {
  int id;                  // the program's own number for it
  char letter;             // the short form, '\0' for none
  const char* name;        // the long form, without "--"
  const char* value_name;  // what follows it, nullptr for a flag
  int group;               // options of one group (above 0) exclude each other
  const char* help;        // its one line in --help
  // A value that must be a whole number from `smallest` to `largest`.
  bool number = false;
  long smallest = 0, largest = 0;
};

struct CommandLine {
  const char* program;  // "advert"
  std::span<const CommandOption> options;
  const char* about;          // --help's text between the usage and the options
  const char* after_options;  // --help's text after them: notes, exit codes
  int help_id, version_id;    // the options that answer and end the program
};

struct GivenOption {
  const CommandOption* option;
  const char* value;  // nullptr for a flag
  long number = 0;    // the value, for an option that takes a number
};

// Reads a whole number from `smallest` to `largest` as people and programs
// write one: digits, after a '-' for one below 0. A sign before 0, a '+',
// a blank anywhere or any other character makes no number. False with
// `why`: "not a whole number", "too large, at most 65535" or "too small,
// at least 1". Every number from outside (command lines, drop files) is
// read by it.
bool ReadNumber(std::string_view text, long smallest, long largest, long& value, std::string& why);

std::string CommandUsage(const CommandLine& line);
std::string CommandHelp(const CommandLine& line);

// The one-line refusal "PROGRAM: WHY (PROGRAM --help lists the options)" on
// stderr; returns the exit code for a wrong command line, 2.
int CommandRefuse(const CommandLine& line, const std::string& why);

// Reads argv into `given`, in order. Returns -1 when the program may go on,
// else the exit code after the refusal, or 0 after --help or --version.
// "--name value" and "--name=value" both work; a value may not be empty,
// and a number must be one of its option's range.
int CommandParse(const CommandLine& line, int argc, char** argv, std::vector<GivenOption>& given);
