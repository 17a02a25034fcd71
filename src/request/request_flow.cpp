// The host has started the machine and the console before this runs.
#include "request/request_flow.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "request/menu.h"
#include "screen/screen_services.h"
#include "widgets/pipe_write.h"

void VornAskProgram(Machine& m, std::string& file_failure) {
  VornAsk s{m};
  try {
    VornAskMain(s);
  } catch (const HaltRequest&) {
    file_failure = s.RequestFile.failure;
    throw;
  }
}

void VornAskProgram(Machine& m) {
  std::string unused;
  VornAskProgram(m, unused);
}

void VornAskMain(VornAsk& s) {
  Machine& m = s.machine;
  ScreenStartup(s.screen);

  // The joke notice, written wherever the shell left the cursor.
  PipeWrite(s.screen, "|07This program requires Microsft Windows '95|CR|CRC:\\>");
  Delay(m, 2000);
  PipeWrite(s.screen, "|07|BWvorn-ask >override|BW|CRInitializing...");
  Delay(m, 1000);
  Randomize(m);  // the menu layout is the only random choice

  SetupMenu(s);
  DrawMenuScreen(s);
  RunMenu(s);  // returns only on Quit; a request ends inside RunRequest

  ClrScr(m);
  PipeWrite(s.screen, "|08Vorn-Ask v1.0|CR|CRfont-Mirelun|CRcoding-Kelvorath|CR|CR");
  CursorOn(s.screen);
  Halt(0);
}
