// vorn-ask on a terminal: the request dialogue on the emulated PC, shown and
// typed on standard input and output.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "host/door_host.h"
#include "host/terminal.h"
#include "request/request_flow.h"
#include "request/vorn_ask.h"

namespace {

// The command line is this one table: the usage line, --help and the parser
// are all made from it, so an option cannot be parsed and left undocumented.
enum class OptionId { Utf8, Cp437, Dropfile, Socket, Telnet, NoTelnet, TimeLeft, Idle, Help, Version };

struct Option {
  OptionId id;
  char letter;             // the short form, '\0' for none
  const char* name;        // the long form, without "--"
  const char* value_name;  // what follows it, nullptr for a flag
  int group;               // options of one group (above 0) exclude each other
  const char* help;        // its one line in --help
};

constexpr Option kOptions[] = {
    {OptionId::Utf8, '\0', "utf8", nullptr, 1, "show the screen in UTF-8, whatever the locale says"},
    {OptionId::Cp437, '\0', "cp437", nullptr, 1, "send raw code page 437 bytes (ANSI-BBS clients)"},
    {OptionId::Dropfile, 'D', "dropfile", "PATH", 0, "the board's drop file, or the directory holding it"},
    {OptionId::Socket, '\0', "socket", "FD", 0, "the caller's telnet socket, open as descriptor FD"},
    {OptionId::Telnet, '\0', "telnet", nullptr, 2, "be the telnet server on standard input and output"},
    {OptionId::NoTelnet, '\0', "no-telnet", nullptr, 2, "take a door socket's bytes as they are, no telnet"},
    {OptionId::TimeLeft, '\0', "time-left", "MINUTES", 0, "the caller's minutes, not the drop file's"},
    {OptionId::Idle, '\0', "idle", "SECONDS", 0, "end after SECONDS without a key (0: never)"},
    {OptionId::Help, 'h', "help", nullptr, 0, "show this help and exit"},
    {OptionId::Version, 'V', "version", nullptr, 0, "show the version and exit"},
};

constexpr char kAbout[] =
    "vorn-ask: the Vorn group's request generator, on an 80x25 text screen.\n"
    "It asks about the work you want and writes your answers to XX-Vorn.req in\n"
    "the current directory (XX being the start of your acronym).\n";

constexpr char kAfterOptions[] =
    "Without --utf8 or --cp437 the locale decides. NO_COLOR, or a terminal\n"
    "without colours, gives a monochrome screen. Ctrl-C ends the program.\n"
    "\n"
    "As a door of a bulletin board: a drop file, --socket or --telnet. A caller\n"
    "on a socket gets an 80x25 colour screen in CP437 (unless --utf8). The idle\n"
    "limit is then 300 seconds unless --idle says otherwise; the drop file's\n"
    "minutes (or --time-left) are the caller's time.\n"
    "\n"
    "Exit codes: 0 a request written, or Quit; 1 the terminal is too small or\n"
    "cannot be used, a drop file is unusable, the caller has no ANSI; 2 a wrong\n"
    "command line; 255 Ctrl-C, a hang-up, SIGTERM, or a door's time or idle\n"
    "limit ran out; other numbers: the DOS error of a failed write of the\n"
    "request file (3 path not found, 5 access denied, 101 disk full).\n";

// "-h, --help" or "--dropfile PATH", as the option is written.
std::string Spelling(const Option& o) {
  std::string s;
  if (o.letter) s = std::string("-") + o.letter + ", ";
  s += std::string("--") + o.name;
  if (o.value_name) s += std::string(" ") + o.value_name;
  return s;
}

// Whether option `i` is the first of its group (or in none).
bool OpensGroup(size_t i) {
  for (size_t j = 0; j < i; ++j)
    if (kOptions[i].group > 0 && kOptions[j].group == kOptions[i].group) return false;
  return true;
}

// "[--utf8 | --cp437]": option `i` and the later ones of its group.
std::string UsageItem(size_t i) {
  std::string item;
  for (size_t j = i; j < std::size(kOptions); ++j) {
    const Option& o = kOptions[j];
    if (j != i && (o.group == 0 || o.group != kOptions[i].group)) continue;
    if (!item.empty()) item += " | ";
    item += std::string("--") + o.name;
    if (o.value_name) item += std::string(" ") + o.value_name;
  }
  return "[" + item + "]";
}

std::string Usage() {
  std::string line = "usage: vorn-ask";
  const std::string indent(line.size(), ' ');
  size_t width = line.size();
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    if (!OpensGroup(i)) continue;
    std::string item = " " + UsageItem(i);
    if (width + item.size() > 79) {
      line += "\n" + indent;
      width = indent.size();
    }
    line += item;
    width += item.size();
  }
  return line + "\n";
}

std::string Help() {
  std::string text = Usage() + "\n" + kAbout + "\n";
  for (const Option& o : kOptions) {
    std::string spelling = Spelling(o);
    text += "  " + spelling + std::string(spelling.size() < 24 ? 24 - spelling.size() : 1, ' ') + o.help + "\n";
  }
  return text + "\n" + kAfterOptions;
}

struct Given {
  const Option* option;
  const char* value;  // nullptr for a flag
};

int Refuse(const std::string& why) {
  std::fprintf(stderr, "vorn-ask: %s (vorn-ask --help lists the options)\n", why.c_str());
  return 2;
}

// A whole number from `smallest` to INT_MAX, or a refusal naming `g`.
bool Count(const Given& g, long smallest, long& value, int& refusal) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(g.value, &end, 10);
  if (*g.value == '-' || *g.value == '+' || *end != '\0' || errno != 0 || v < smallest || v > INT_MAX) {
    refusal = Refuse(std::string("--") + g.option->name + " '" + g.value + "': not a whole number" +
                     (smallest > 0 ? " above 0" : ""));
    return false;
  }
  value = v;
  return true;
}

// Finds the option `arg` names; `inline_value` is what follows "=" in
// "--name=value", or nullptr.
const Option* Lookup(std::string_view arg, const char*& inline_value) {
  inline_value = nullptr;
  for (const Option& o : kOptions) {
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

// Reads the command line into `given`; -1 when the program may go on, else
// the exit code (after the message).
int ParseCommandLine(int argc, char** argv, std::vector<Given>& given) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const char* value = nullptr;
    const Option* o = Lookup(arg, value);
    if (!o) return Refuse("unknown option '" + std::string(arg) + "'");
    std::string spelling = std::string("--") + o->name;
    if (value && !o->value_name) return Refuse(spelling + " takes no value");
    if (o->value_name && !value) {
      if (i + 1 >= argc) return Refuse(spelling + " needs " + o->value_name);
      value = argv[++i];
    }
    if (o->value_name && *value == '\0') return Refuse(spelling + " needs " + o->value_name + ", not an empty one");
    for (const Given& g : given)
      if (o->group > 0 && g.option->group == o->group && g.option != o)
        return Refuse(std::string("--") + g.option->name + " and " + spelling + " contradict each other");
    given.push_back({o, value});
  }
  for (const Given& g : given) {
    if (g.option->id == OptionId::Help) {
      std::fputs(Help().c_str(), stdout);
      return 0;
    }
    if (g.option->id == OptionId::Version) {
      std::printf("vorn-ask %s\n", VORN_VERSION);
      return 0;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Given> given;
  if (int code = ParseCommandLine(argc, argv, given); code >= 0) return code;
  TerminalOptions options;
  DoorOptions door;
  int refusal = 0;
  long number = 0;
  for (const Given& g : given) {
    switch (g.option->id) {
      case OptionId::Utf8: options.charset = TerminalOptions::Charset::Utf8; break;
      case OptionId::Cp437: options.charset = TerminalOptions::Charset::Cp437; break;
      case OptionId::Dropfile: door.dropfile = g.value; break;
      case OptionId::Socket:
        if (!Count(g, 0, number, refusal)) return refusal;
        door.socket_fd = static_cast<int>(number);
        break;
      case OptionId::Telnet: door.telnet = true; break;
      case OptionId::NoTelnet: door.no_telnet = true; break;
      case OptionId::TimeLeft:
        if (!Count(g, 1, door.time_left, refusal)) return refusal;
        break;
      case OptionId::Idle:
        if (!Count(g, 0, door.idle_seconds, refusal)) return refusal;
        break;
      case OptionId::Help:
      case OptionId::Version: break;  // answered while parsing
    }
  }
  try {
    return RunDoor(door, options, [](Machine& m) {
      VornAsk s{m};
      VornAskMain(s);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-ask: %s\n", e.what());
    return 1;
  } catch (...) {  // caught, so the terminal is restored on the way here
    std::fprintf(stderr, "vorn-ask: unexpected error\n");
    return 1;
  }
}
