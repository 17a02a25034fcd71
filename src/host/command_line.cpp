#include "host/command_line.h"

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
  for (size_t j = 0; j < i; ++j)
    if (options[i].group > 0 && options[j].group == options[i].group) return false;
  return true;
}

// "[--utf8 | --cp437]": option `i` and the later ones of its group.
std::string UsageItem(std::span<const CommandOption> options, size_t i) {
  std::string item;
  for (size_t j = i; j < options.size(); ++j) {
    const CommandOption& o = options[j];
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
    if (arg.size() == 2 && arg[0] == '-' && o.letter && arg[1] == o.letter) return &o;
    if (!arg.starts_with("--")) continue;
    std::string_view rest = arg.substr(2);
    size_t n = std::strlen(o.name);
    if (!rest.starts_with(o.name)) continue;
    if (rest.size() == n) return &o;
    if (rest[n] == '=') {
      inline_value = arg.data() + 2 + n + 1;
      return &o;
    }
  }
  return nullptr;
}

// Prints --help's or --version's text; a text that did not reach its
// reader (a full disk, a closed pipe) is an error, not a success.
int Answer(const CommandLine& line, const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", line.program,
               std::strerror(errno));
  return 1;
}

}  // namespace

std::string CommandUsage(const CommandLine& line) {
  std::string text = std::string("usage: ") + line.program;
  const std::string indent(text.size(), ' ');
  size_t width = text.size();
  for (size_t i = 0; i < line.options.size(); ++i) {
    if (!OpensGroup(line.options, i)) continue;
    std::string item = " " + UsageItem(line.options, i);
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
    if (o->value_name && !value) {
      if (i + 1 >= argc) return CommandRefuse(line, spelling + " needs " + o->value_name);
      value = argv[++i];
    }
    if (o->value_name && *value == '\0')
      return CommandRefuse(line, spelling + " needs " + o->value_name + ", not an empty one");
    for (const GivenOption& g : given) {
      // Which of two values counts is anyone's guess: say so rather than pick one.
      if (g.option == o) return CommandRefuse(line, spelling + " is given twice");
      if (o->group > 0 && g.option->group == o->group)
        return CommandRefuse(line, std::string("--") + g.option->name + " and " + spelling +
                                       " contradict each other");
    }
    given.push_back({o, value});
  }
  for (const GivenOption& g : given) {
    if (g.option->id == line.help_id) return Answer(line, CommandHelp(line));
    if (g.option->id == line.version_id)
      return Answer(line, std::string(line.program) + " " + VORN_VERSION + "\n");
  }
  return -1;
}
