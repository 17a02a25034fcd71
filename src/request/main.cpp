// vorn-ask on a terminal: the request dialogue on the emulated PC, shown and
// typed on standard input and output.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/door_host.h"
#include "host/terminal.h"
#include "request/request_flow.h"
#include "request/vorn_ask.h"

namespace {

// The command line is this one table (host/command_line.h).
enum OptionId : int { Utf8, Cp437, Dropfile, Socket, Telnet, NoTelnet, TimeLeft, Idle, Help, Version };

// Rows with nullptr in the fourth place name no value, and main reads g.value just for the other
// rows. The long name is also what Count quotes in a refusal, so a renamed option needs no change
// there.
constexpr CommandOption kOptions[] = {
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

// The exit codes listed here are a promise to scripts and boards: keep them in step with what main
// returns, such as 1 for an exception that reaches its handlers.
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
    "request file (3 path not found, 5 access denied, 80 every name of its\n"
    "series taken, 101 disk full), also told on standard error.\n";

// The last two ids tell the parser which options it answers by itself; main's switch has nothing
// left to do for them.
constexpr CommandLine kCommandLine = {"vorn-ask", kOptions, kAbout, kAfterOptions,
                                     OptionId::Help, OptionId::Version};

int Refuse(const std::string& why) { return CommandRefuse(kCommandLine, why); }

// A whole number from `smallest` to INT_MAX, or a refusal naming `g`.
bool Count(const GivenOption& g, long smallest, long& value, int& refusal) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(g.value, &end, 10);
  // strtol would take a sign, so "+5" is refused by its first character. "12x" stops at the x,
  // which *end shows. A number too large for long sets errno, which is why errno is zeroed before
  // the call. The INT_MAX limit lets the socket number be cast to int without loss.
  if (*g.value == '-' || *g.value == '+' || *end != '\0' || errno != 0 || v < smallest || v > INT_MAX) {
    // With --time-left 0 the message ends in "not a whole number above 0"; where 0 is allowed, the
    // last two words are left off.
    refusal = Refuse(std::string("--") + g.option->name + " '" + g.value + "': not a whole number" +
                     (smallest > 0 ? " above 0" : ""));
    return false;
  }
  // Written only on success; after a refusal the caller's value is as it was and refusal holds the
  // exit code to return.
  value = v;
  return true;
}

}  // namespace

// Turns the command line into terminal and door settings, then runs one session under RunDoor and
// passes on its exit code.
int main(int argc, char** argv) {
  std::vector<GivenOption> given;
  // A code of 0 or more means the program is to end here with it, as after a refused command line;
  // a negative one means go on.
  if (int code = CommandParse(kCommandLine, argc, argv, given); code >= 0) return code;
  TerminalOptions options;
  DoorOptions door;
  int refusal = 0;
  long number = 0;
  for (const GivenOption& g : given) {
    switch (OptionId(g.option->id)) {
      case OptionId::Utf8: options.charset = TerminalOptions::Charset::Utf8; break;
      case OptionId::Cp437: options.charset = TerminalOptions::Charset::Cp437; break;
      case OptionId::Dropfile: door.dropfile = g.value; break;
      case OptionId::Socket:
        // Descriptor 0 is a valid one, so zero is accepted here.
        if (!Count(g, 0, number, refusal)) return refusal;
        door.socket_fd = static_cast<int>(number);
        break;
      case OptionId::Telnet: door.telnet = true; break;
      case OptionId::NoTelnet: door.no_telnet = true; break;
      case OptionId::TimeLeft:
        // Zero minutes are refused, unlike zero seconds for --idle, where 0 means no limit.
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
    // A failed request file is the run time's report for the caller and,
    // once the terminal is the shell's again, one line for the sysop.
    std::string file_failure;
    // VornAskMain ends by Halt and never returns, so every ending leaves this function as an
    // exception. The state s is destroyed on the way out, so the failure text is first copied to
    // file_failure, which outlives the session. The rethrow is needed for RunDoor to see the halt.
    int code = RunDoor(door, options, [&file_failure](Machine& m) {
      VornAsk s{m};
      try {
        VornAskMain(s);
      } catch (const HaltRequest&) {
        file_failure = s.RequestFile.failure;
        throw;
      }
    });
    // An empty text means there is no failed file to report. The message does not alter the exit
    // code, which the halt has already settled.
    if (!file_failure.empty()) std::fprintf(stderr, "vorn-ask: %s\n", file_failure.c_str());
    return code;
  } catch (const std::exception& e) {
    // Errors other than a halt, such as a terminal that cannot be used, end with code 1, as the
    // help text says.
    std::fprintf(stderr, "vorn-ask: %s\n", e.what());
    return 1;
  } catch (...) {  // caught, so the terminal is restored on the way here
    std::fprintf(stderr, "vorn-ask: unexpected error\n");
    return 1;
  }
}
