// The main sequence of vorn-ask: the mock start-up, the menu, the credits;
// and a request's interview, file and closing screen.
// The host has started the machine and the console before this runs.
#include "request/request_flow.h"

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "request/interview.h"
#include "request/menu.h"
#include "request/request_file.h"
#include "screen/screen_services.h"
#include "widgets/pipe_write.h"

namespace {

// The two boards where members of the group can be reached.
constexpr std::string_view FirstContactPhone = "(555)481-2096";
constexpr std::string_view SecondContactPhone = "(555)730-5514";

}  // namespace

void VornAskMain(VornAsk& s) {
  Machine& m = s.machine;
  ScreenStartup(s);

  // The joke notice, written wherever the shell left the cursor.
  PipeWrite(s, "|07This program requires Microsft Windows '95|CR|CRC:\\>");
  Delay(m, 2000);
  PipeWrite(s, "|07|BWvorn-ask >override|BW|CRInitializing...");
  Delay(m, 1000);
  Randomize(m);  // the menu layout is the only random choice

  SetupMenu(s);
  DrawMenuScreen(s);
  RunMenu(s);  // returns only on Quit; a request ends inside RunRequest

  ClrScr(m);
  PipeWrite(s, "|08Vorn-Ask v1.0|CR|CRfont-Mirelun|CRcoding-Kelvorath|CR|CR");
  CursorOn(s);
  Halt(0);
}

void RunRequest(VornAsk& s) {
  CursorOn(s);  // the menu ran with the cursor hidden
  SetPrompts(s);
  RunInterview(s);
  WriteRequestFile(s);

  ClrScr(s.machine);
  PipeWrite(s, "|02O.k.... The painful part of the request is over, now send |14" + s.FilePrefix +
                   "-VORN.REQ|CR");
  PipeWrite(s, "|02to any member of Vorn to get the ball rolling.|CR|CR|CR");
  PipeWrite(s, "If you are having a hard time reaching a member of Vorn, just Call...|CR");
  PipeWrite(s, "Tarnix BBS - Sysop: Mirelun<Vorn> - " + std::string(FirstContactPhone) +
                   "|CR|CR- OR -|CR|CR");
  PipeWrite(s, "Vellisandrovar - Sysop: Orvik<Vorn/Qor> - " + std::string(SecondContactPhone) +
                   "|CR|CR|CR|CR|CR");
  PipeWrite(s, "Ansis by Mirelun - Coded by Kelvorath|CR|CR|07");
  // No CursorOn: the cursor stays hidden as the last input field left it.
  Halt(0);
}
