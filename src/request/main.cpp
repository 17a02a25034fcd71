// vorn-ask on a terminal: the request dialogue on the emulated PC, shown and
// typed on standard input and output.
#include <cstdio>
#include <exception>
#include <string_view>

#include "host/terminal.h"
#include "request/request_flow.h"
#include "request/vorn_ask.h"

namespace {

constexpr char kUsage[] = "usage: vorn-ask [--utf8 | --cp437] [--help] [--version]\n";

constexpr char kHelp[] =
    "vorn-ask: the Vorn group's request generator, on an 80x25 text screen.\n"
    "It asks about the work you want and writes your answers to XX-Vorn.req in\n"
    "the current directory (XX being the start of your acronym).\n"
    "\n"
    "  --utf8     show the screen in UTF-8, whatever the locale says\n"
    "  --cp437    send raw code page 437 bytes (ANSI-BBS clients, BBS doors)\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Without --utf8 or --cp437 the locale decides. NO_COLOR, or a terminal\n"
    "without colours, gives a monochrome screen. Ctrl-C ends the program.\n";

}  // namespace

int main(int argc, char** argv) {
  TerminalOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("vorn-ask %s\n", VORN_VERSION);
      return 0;
    }
    if (arg == "--utf8") {
      options.charset = TerminalOptions::Charset::Utf8;
    } else if (arg == "--cp437") {
      options.charset = TerminalOptions::Charset::Cp437;
    } else {
      std::fprintf(stderr, "vorn-ask: unknown option '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  try {
    return RunOnTerminal(options, [](Machine& m) {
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
