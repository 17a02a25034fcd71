#include "request/request_run.h"

#include <string>
#include <string_view>

#include "platform/console.h"
#include "request/interview.h"
#include "request/request_file.h"
#include "screen/screen_services.h"
#include "widgets/pipe_write.h"

namespace {

// The two boards where members of the group can be reached.
constexpr std::string_view FirstContactPhone = "(555)481-2096";
constexpr std::string_view SecondContactPhone = "(555)730-5514";

}  // namespace

void RunRequest(VornAsk& s) {
  CursorOn(s.screen);  // the menu ran with the cursor hidden
  SetPrompts(s);
  RunInterview(s);
  WriteRequestFile(s);

  ClrScr(s.machine);
  // The name the file got (a taken one gives way to the next of its series)
  // as the file system spells it, so that it can be found by it where names
  // are case-sensitive; and past the pipe codes, which would take a "|" of
  // the acronym and the two characters after it for a code.
  PipeWrite(s.screen, "|02O.k.... The painful part of the request is over, now send |14");
  WriteText(s.machine, s.RequestFile.name);
  PipeWrite(s.screen, "|CR");
  PipeWrite(s.screen, "|02to any member of Vorn to get the ball rolling.|CR|CR|CR");
  PipeWrite(s.screen, "If you are having a hard time reaching a member of Vorn, just Call...|CR");
  PipeWrite(s.screen, "Tarnix BBS - Sysop: Mirelun<Vorn> - " + std::string(FirstContactPhone) +
                          "|CR|CR- OR -|CR|CR");
  PipeWrite(s.screen, "Vellisandrovar - Sysop: Orvik<Vorn/Qor> - " +
                          std::string(SecondContactPhone) + "|CR|CR|CR|CR|CR");
  PipeWrite(s.screen, "Ansis by Mirelun - Coded by Kelvorath|CR|CR|07");
  // No CursorOn: the cursor stays hidden as the last input field left it.
  Halt(0);
}
