/*
 * Parses a command line against a table of options and writes the usage and help texts from the
 * same table, so the two cannot disagree. CommandParse looks up each argument, fetches and checks
 * its value, compares it with the options already given and appends it to the caller's list. Only
 * when all arguments have passed does it answer help or version. Its result is an exit code, or -1
 * when the program should go on.
 */
#include "host/common/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// "--help" or "--dropfile PATH".
std::string LongSpelling(const CommandOption& o) {
  std::string s = std::string("--") + o.name;
  if (o.value_name) s += std::string(" ") + o.value_name;
  return s;
}

// "-h, --help" or "--dropfile PATH", as the option is written.
std::string Spelling(const CommandOption& o) {
  std::string s;
  if (o.letter) s = std::string("-") + o.letter + ", ";
  return s + LongSpelling(o);
}

// Whether option `i` is the first of its group (or in none).
bool OpensGroup(std::span<const CommandOption> options, size_t i) {
  // Group 0 means no group, so such an option opens its own usage item every time.
  for (size_t j = 0; j < i; ++j)
    if (options[i].group > 0 && options[j].group == options[i].group) return false;
  return true;
}

// "[--utf8 | --cp437]": option `i` and the later ones of its group.
std::string UsageItem(std::span<const CommandOption> options, size_t i) {
  std::string item;
  for (size_t j = i; j < options.size(); ++j) {
    const CommandOption& o = options[j];
    // An option without a group gets an item to itself; the others gather every later member,
    // whether or not they are neighbours in the table.
    if (j != i && (o.group == 0 || o.group != options[i].group)) continue;
    if (!item.empty()) item += " | ";
    item += LongSpelling(o);
  }
  return "[" + item + "]";
}

// Finds the option `arg` names; `inline_value` is what follows "=" in
// "--name=value", or nullptr.
const CommandOption* Lookup(std::span<const CommandOption> options, std::string_view arg,
                            const char*& inline_value) {
  inline_value = nullptr;
  for (const CommandOption& o : options) {
    // Letters cannot be bundled: -hV has three characters and matches nothing.
    if (arg.size() == 2 && arg[0] == '-' && o.letter && arg[1] == o.letter) return &o;
    if (!arg.starts_with("--")) continue;
    std::string_view rest = arg.substr(2);
    size_t n = std::strlen(o.name);
    if (!rest.starts_with(o.name)) continue;
    if (rest.size() == n) return &o;
    // A name that merely begins the argument is no match: with options key and key-at, --key-at
    // meets a dash here after key, and the search goes on.
    if (rest[n] == '=') {
      // The view covers a whole argv string, so this pointer is zero-terminated too. --name=
      // yields an empty value, not nullptr.
      inline_value = arg.data() + 2 + n + 1;
      return &o;
    }
  }
  return nullptr;
}

// Prints --help's or --version's text; a text that did not reach its
// reader (a full disk, a closed pipe) is an error, not a success.
int Answer(const CommandLine& line, const std::string& text) {
  // Output may still sit in stdio's buffer after fputs; the flush makes a failed write show up
  // here.
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", line.program,
               std::strerror(errno));
  return 1;
}

}  // namespace

// Sets value only on success and why only on failure. The bounds are inclusive.
bool ReadNumber(std::string_view text, long smallest, long largest, long& value, std::string& why) {
  bool negative = text.starts_with('-');
  std::string_view digits = text.substr(negative ? 1 : 0);
  bool all_digits =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  // Refuses a lone minus sign, and also -0 and -00; a plus sign or a blank fails as a non-digit.
  if (!all_digits || (negative && digits.find_first_not_of('0') == std::string_view::npos)) {
    why = "not a whole number";
    return false;
  }
  const std::string too_large = "too large, at most " + std::to_string(largest);
  const std::string too_small = "too small, at least " + std::to_string(smallest);
  // The size is counted only up to the bound it may not pass, so nothing
  // overflows whatever the number of digits.
  unsigned long bound = negative ? (smallest < 0 ? 0ul - static_cast<unsigned long>(smallest) : 0)
                                 : (largest > 0 ? static_cast<unsigned long>(largest) : 0);
  // The magnitude is unsigned because that of the most negative long does not fit in a long.
  unsigned long size = 0;
  for (char c : digits) {
    unsigned long d = static_cast<unsigned long>(c - '0');
    // With a bound of 255, a size of 25 may still take the digit 5, giving 255, but not 6; a size
    // of 26 takes no further digit.
    if (size > bound / 10 || (size == bound / 10 && d > bound % 10)) {
      why = negative ? too_small : too_large;
      return false;
    }
    size = size * 10 + d;
  }
  long v = negative ? static_cast<long>(0ul - size) : static_cast<long>(size);
  // The loop checked only the bound on the number's own side of zero. In a range of 10 to 99, the
  // text 5 gets through it and is refused here.
  if (v < smallest || v > largest) {
    why = v < smallest ? too_small : too_large;
    return false;
  }
  value = v;
  return true;
}

std::string CommandUsage(const CommandLine& line) {
  std::string text = std::string("usage: ") + line.program;
  const std::string indent(text.size(), ' ');
  size_t width = text.size();
  for (size_t i = 0; i < line.options.size(); ++i) {
    if (!OpensGroup(line.options, i)) continue;
    std::string item = " " + UsageItem(line.options, i);
    // Keeps lines within 79 columns, breaking only between items; a single longer item still goes
    // out whole.
    if (width + item.size() > 79) {
      text += "\n" + indent;
      width = indent.size();
    }
    text += item;
    width += item.size();
  }
  return text + "\n";
}

std::string CommandHelp(const CommandLine& line) {
  std::string text = CommandUsage(line) + "\n" + line.about + "\n";
  for (const CommandOption& o : line.options) {
    std::string spelling = Spelling(o);
    // Help texts start at column 26 counting from 0, after two blanks and a field of 24; a
    // spelling that fills the field gets one blank instead.
    text += "  " + spelling + std::string(spelling.size() < 24 ? 24 - spelling.size() : 1, ' ') +
            o.help + "\n";
  }
  return text + "\n" + line.after_options;
}

int CommandRefuse(const CommandLine& line, const std::string& why) {
  std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", line.program, why.c_str(),
               line.program);
  return 2;
}

int CommandParse(const CommandLine& line, int argc, char** argv, std::vector<GivenOption>& given) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const char* value = nullptr;
    const CommandOption* o = Lookup(line.options, arg, value);
    if (!o) return CommandRefuse(line, "unknown option '" + std::string(arg) + "'");
    std::string spelling = std::string("--") + o->name;
    if (value && !o->value_name) return CommandRefuse(line, spelling + " takes no value");
    // The next argument is taken as the value even if it looks like an option.
    if (o->value_name && !value) {
      if (i + 1 >= argc) return CommandRefuse(line, spelling + " needs " + o->value_name);
      value = argv[++i];
    }
    if (o->value_name && *value == '\0')
      return CommandRefuse(line, spelling + " needs " + o->value_name + ", not an empty one");
    // Stays 0 for an option whose value is not numeric.
    long number = 0;
    std::string why;
    if (o->number && !ReadNumber(value, o->smallest, o->largest, number, why))
      return CommandRefuse(line, spelling + " '" + value + "': " + why);
    for (const GivenOption& g : given) {
      // Which of two values counts is anyone's guess: say so rather than pick one.
      if (g.option == o) return CommandRefuse(line, spelling + " is given twice");
      if (o->group > 0 && g.option->group == o->group)
        return CommandRefuse(line, std::string("--") + g.option->name + " and " + spelling +
                                       " contradict each other");
    }
    // Keeps pointers into the option table and argv, so both must outlive the list.
    given.push_back({o, value, number});
  }
  // Comes after the loop, so --help followed by a wrong option is still refused. If both help and
  // version are given, the first one is answered.
  for (const GivenOption& g : given) {
    if (g.option->id == line.help_id) return Answer(line, CommandHelp(line));
    if (g.option->id == line.version_id)
      return Answer(line, std::string(line.program) + " " + VORN_VERSION + "\n");
  }
  return -1;
}
