// advert: the VGA advertisement, shown in a window or in a sixel terminal
// (also as a door of a bulletin board), recorded frame by frame into a
// folder of PNGs, or made into a video by ffmpeg.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "advert/flow.h"
#include "advert/zoom_transition.h"
#include "host/common/command_line.h"
#include "host/door/door_host.h"
#include "host/recorder/record.h"
#include "host/recorder/video.h"
#include "host/sixel/sixel_terminal.h"
#include "host/window/window.h"

namespace {

constexpr long kLastKeyFrame = 65535;  // the frame counter's range
// Where a recording or a video types its key (Esc, as the scroller asks)
// unless --key-at says otherwise.
constexpr uint64_t kDefaultKeyFrame = 700;
constexpr char kKey[] = "\x1B";

enum OptionId : int {
  Fullscreen,
  Record,
  Video,
  KeyAt,
  Help,
  Version,
  // The sixel terminal and the door.
  Terminal,
  Dropfile,
  Socket,
  Telnet,
  TimeLeft,
  Idle,
};

constexpr CommandOption kOptions[] = {
    {OptionId::Fullscreen, '\0', "fullscreen", nullptr, 1, "fill the screen instead of a window"},
    {OptionId::Record, '\0', "record", "DIR", 1, "no display: every frame as a PNG into DIR"},
    {OptionId::Video, '\0', "video", "FILE", 1, "no display: FILE.mp4, .mkv or .gif, by ffmpeg"},
    {OptionId::KeyAt, '\0', "key-at", "FRAME", 0,
     "with --record or --video: the key after FRAME frames", true, 0, kLastKeyFrame},
    {OptionId::Terminal, '\0', "terminal", nullptr, 1, "in this terminal, in sixel graphics"},
    {OptionId::Dropfile, 'D', "dropfile", "PATH", 0,
     "as a door: the board's drop file, or its directory"},
    {OptionId::Socket, '\0', "socket", "FD", 0,
     "as a door: the caller's telnet socket, descriptor FD", true, 0, INT_MAX},
    {OptionId::Telnet, '\0', "telnet", nullptr, 0,
     "as a door: be the telnet server on standard I/O"},
    {OptionId::TimeLeft, '\0', "time-left", "MINUTES", 0, "as a door: the caller's minutes", true,
     1, INT_MAX},
    {OptionId::Idle, '\0', "idle", "SECONDS", 0,
     "as a door: end after SECONDS without a key (0: never)", true, 0, INT_MAX},
    {OptionId::Help, 'h', "help", nullptr, 0, "show this help and exit"},
    {OptionId::Version, 'V', "version", nullptr, 0, "show the version and exit"},
};

constexpr char kAbout[] =
    "advert: the Onyk board's VGA advertisement, in a window or a sixel\n"
    "terminal; any key ends it.\n";

constexpr char kAfterOptions[] =
    "--record needs a new or empty folder and writes 000000.png, 000001.png, ...\n"
    "--video makes an MP4 to share (H.264, 1600x1200), a lossless MKV (FFV1) or a\n"
    "GIF (640x480, 50 frames a second); it needs the ffmpeg program. --key-at\n"
    "takes 0 to 65535 (700 unless given).\n"
    "\n"
    "--terminal needs a terminal that draws sixel graphics with 256 colour\n"
    "registers (xterm -ti vt340, mlterm). As a door (a drop file, --socket or\n"
    "--telnet) it shows in the caller's terminal the same way; the idle limit is\n"
    "then 300 seconds unless --idle says otherwise.\n"
    "\n"
    "Exit codes: 0 the intro ended; 1 no display, a terminal without sixel or\n"
    "too small, an unusable drop file, or the recording or video failed;\n"
    "2 a wrong command line; 255 Ctrl-C, SIGTERM, a hang-up, or a door's time\n"
    "or idle limit ran out.\n";

constexpr CommandLine kCommandLine = {"advert",      kOptions,       kAbout,
                                      kAfterOptions, OptionId::Help, OptionId::Version};

// After the key: the zoom's steps, the credit line's frames (the counter
// starts at 1) and the fade steps, each one displayed frame.
constexpr uint64_t kFramesAfterKey = kZoomSteps + (kTransitionEndFrame - 1) + kFadeSteps;
static_assert(kFramesAfterKey == 1080);

}  // namespace

int main(int argc, char** argv) {
  std::vector<GivenOption> given;
  if (int code = CommandParse(kCommandLine, argc, argv, given); code >= 0) return code;
  std::string record, video;
  WindowOptions window;
  window.title = kCommandLine.program;
  uint64_t key_at = kDefaultKeyFrame;
  bool key_at_given = false;
  bool terminal = false;
  DoorOptions door;
  door.screen = RunOnSixelTerminal;  // sized to any window: the door waits for none
  for (const GivenOption& g : given) {
    switch (OptionId(g.option->id)) {
      case OptionId::Fullscreen: window.fullscreen = true; break;
      case OptionId::Record: record = g.value; break;
      case OptionId::Video:
        video = g.value;
        if (VideoKindOf(video) == VideoKind::kUnknown)
          return CommandRefuse(kCommandLine,
                               "--video makes .mp4, .mkv or .gif files, not " + video);
        break;
      case OptionId::KeyAt:
        key_at = static_cast<uint64_t>(g.number);
        key_at_given = true;
        break;
      case OptionId::Terminal: terminal = true; break;
      case OptionId::Dropfile: door.dropfile = g.value; break;
      case OptionId::Telnet: door.telnet = true; break;
      case OptionId::Socket: door.socket_fd = static_cast<int>(g.number); break;
      case OptionId::TimeLeft: door.time_left = g.number; break;
      case OptionId::Idle: door.idle_seconds = g.number; break;
      case OptionId::Help:
      case OptionId::Version: break;  // answered while parsing
    }
  }
  bool door_limits = door.time_left != kNoTimeLimit || door.idle_seconds >= 0;
  if ((IsDoor(door) || door_limits) && (window.fullscreen || !record.empty() || !video.empty()))
    return CommandRefuse(kCommandLine,
                         "the door's options go with --terminal, not a window or a file");
  if (IsDoor(door) || door_limits || terminal) {
    TerminalOptions options;
    options.program_name = kCommandLine.program;
    return RunDoor(door, options, AdvertProgram);
  }
  if (key_at_given && record.empty() && video.empty())
    return CommandRefuse(kCommandLine, "--key-at goes with --record or --video");
  // The loop shows one frame before it first looks for a key.
  uint64_t total = std::max<uint64_t>(key_at, 1) + kFramesAfterKey;
  RecorderRun run{kCommandLine.program, kKey, key_at, total};
  if (!record.empty()) return RunRecording({record, run}, AdvertProgram);
  if (!video.empty()) return RunVideo({video, run}, AdvertProgram);
  return RunInWindow(window, AdvertProgram);
}
