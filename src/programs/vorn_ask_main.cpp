// vorn-ask on a terminal: the request dialogue on the emulated PC, shown and
// typed on standard input and output.
#include <climits>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/common/command_line.h"
#include "host/door/door_host.h"
#include "host/terminal/terminal.h"
#include "request/request_flow.h"
#include "request/vorn_ask.h"

namespace {

// The command line is this one table (host/common/command_line.h).
enum OptionId : int {
  // These ids tie the option table to the switch in main: the parser hands back the table entry,
  // and its id is cast to OptionId there. A new option needs an enumerator, a table row and a
  // case.
  Utf8,
  Cp437,
  Dropfile,
  Socket,
  Telnet,
  NoTelnet,
  TimeLeft,
  Idle,
  Help,
  Version
};

// The numeric rows end in true and their lowest and highest value. Minutes start at 1, while
// seconds start at 0 because 0 means no idle limit. INT_MAX as the top matches the int that main
// casts the descriptor to.
constexpr CommandOption kOptions[] = {
    {OptionId::Utf8, '\0', "utf8", nullptr, 1,
     "show the screen in UTF-8, whatever the locale says"},
    {OptionId::Cp437, '\0', "cp437", nullptr, 1, "send raw code page 437 bytes (ANSI-BBS clients)"},
    {OptionId::Dropfile, 'D', "dropfile", "PATH", 0,
     "the board's drop file, or the directory holding it"},
    {OptionId::Socket, '\0', "socket", "FD", 0, "the caller's telnet socket, open as descriptor FD",
     true, 0, INT_MAX},
    {OptionId::Telnet, '\0', "telnet", nullptr, 2,
     "be the telnet server on standard input and output"},
    {OptionId::NoTelnet, '\0', "no-telnet", nullptr, 2,
     "take a door socket's bytes as they are, no telnet"},
    {OptionId::TimeLeft, '\0', "time-left", "MINUTES", 0,
     "the caller's minutes, not the drop file's", true, 1, INT_MAX},
    {OptionId::Idle, '\0', "idle", "SECONDS", 0, "end after SECONDS without a key (0: never)", true,
     0, INT_MAX},
    {OptionId::Help, 'h', "help", nullptr, 0, "show this help and exit"},
    {OptionId::Version, 'V', "version", nullptr, 0, "show the version and exit"},
};

constexpr char kAbout[] =
    "vorn-ask: the Vorn group's request generator, on an 80x25 text screen.\n"
    "It asks about the work you want and writes your answers to XX-Vorn.req in\n"
    "the current directory (XX being the start of your acronym).\n";

// The exit codes promised here come from several places: 1 also from the catch blocks in main,
// others through the results of CommandParse, CommandRefuse and RunDoor. Text and code have to
// change together.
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
    "cannot be used, a drop file is unusable, the socket is no caller's\n"
    "connection, the caller has no ANSI; 2 a wrong command line; 255 Ctrl-C, a\n"
    "hang-up, SIGTERM, or a door's time or idle limit ran out; other numbers:\n"
    "the DOS error of a failed write of the request file (3 path not found,\n"
    "5 access denied, 80 every name of its series taken, 101 disk full), also\n"
    "told on standard error. A door's refusal is one line on stderr.\n";

constexpr CommandLine kCommandLine = {"vorn-ask",    kOptions,       kAbout,
                                      kAfterOptions, OptionId::Help, OptionId::Version};

}  // namespace

// Sorts the options into a TerminalOptions and a DoorOptions, then lets RunDoor run the dialogue
// with both, also when no door option was given. The exit code is the one RunDoor returns, unless
// the command line ends the run early or an exception turns it into 1.
int main(int argc, char** argv) {
  std::vector<GivenOption> given;
  // A negative code means go on; 0 or more is the exit code of a run that ends here.
  if (int code = CommandParse(kCommandLine, argc, argv, given); code >= 0) return code;
  TerminalOptions options;
  options.program_name = kCommandLine.program;
  DoorOptions door;
  door.columns_needed = kTextColumns;  // the text screen's
  door.rows_needed = kTextRows;
  for (const GivenOption& g : given) {
    switch (OptionId(g.option->id)) {
      case OptionId::Utf8: options.charset = TerminalOptions::Charset::Utf8; break;
      case OptionId::Cp437: options.charset = TerminalOptions::Charset::Cp437; break;
      case OptionId::Dropfile: door.dropfile = g.value; break;
      case OptionId::Socket: door.socket_fd = static_cast<int>(g.number); break;
      case OptionId::Telnet: door.telnet = true; break;
      case OptionId::NoTelnet: door.no_telnet = true; break;
      case OptionId::TimeLeft: door.time_left = g.number; break;
      case OptionId::Idle: door.idle_seconds = g.number; break;
      case OptionId::Help:
      case OptionId::Version: break;  // answered while parsing
    }
  }
  // Without a socket there is no telnet to leave out.
  if (door.no_telnet && door.socket_fd < 0 && door.dropfile.empty())
    return CommandRefuse(kCommandLine, "--no-telnet goes with --socket or --dropfile");
  try {
    // A failed request file is the run time's report for the caller and,
    // once the terminal is the shell's again, one line for the sysop.
    std::string file_failure;
    // The lambda hands file_failure on by reference, so the string is declared before the call and
    // outlives the whole run.
    int code =
        RunDoor(door, options, [&file_failure](Machine& m) { VornAskProgram(m, file_failure); });
    // An empty string means there is no failure to tell. The message leaves the exit code as it
    // is.
    if (!file_failure.empty()) std::fprintf(stderr, "vorn-ask: %s\n", file_failure.c_str());
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn-ask: %s\n", e.what());
    return 1;
  } catch (...) {  // caught, so the terminal is restored on the way here
    // HaltRequest does not derive from std::exception, so one that got this far would end here,
    // with 1 in place of its own code.
    std::fprintf(stderr, "vorn-ask: unexpected error\n");
    return 1;
  }
}
