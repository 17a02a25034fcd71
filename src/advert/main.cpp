// advert: the VGA advertisement, shown in a window, recorded frame by frame
// into a folder of PNGs, or made into a video by ffmpeg.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "advert/flow.h"
#include "host/record.h"
#include "host/video.h"
#include "host/window.h"

namespace {

// The default 700 and the limit 65535 stand here as plain text, so a change to key_at's default or
// kLastKeyFrame must be made here too.
constexpr char kUsage[] =
    "usage: advert [--fullscreen]\n"
    "       advert --record DIR [--key-at FRAME]\n"
    "       advert --video FILE [--key-at FRAME]\n"
    "Shows the Onyk board's VGA advertisement; any key ends it.\n"
    "  --fullscreen      fill the screen instead of a window\n"
    "  --record DIR      every frame as a PNG into a new or empty DIR, no display\n"
    "  --video FILE      a video made by ffmpeg: FILE.mp4, .mkv (lossless) or .gif\n"
    "  --key-at FRAME    the key after FRAME frames (0 to 65535; 700), with either\n"
    "  -h, --help        this text\n"
    "  -V, --version     the version\n"
    "--fullscreen, --record and --video contradict each other. --video needs ffmpeg.\n"
    "Exit codes: 0 the intro ended; 1 no display, or the recording or video failed;\n"
    "2 a wrong command line; 255 Ctrl-C or SIGTERM.\n";

// After the key: the zoom's 101 steps, the credit line's 919 frames and the
// 60 fade steps, each one displayed frame.
constexpr uint64_t kFramesAfterKey = 101 + 919 + 60;
constexpr uint64_t kLastKeyFrame = 65535;  // the frame counter's range

int Refuse(const std::string& error) {
  std::fprintf(stderr, "advert: %s (advert --help lists the options)\n", error.c_str());
  return 2;
}

bool ParseFrame(const char* text, uint64_t& frame) {
  char* end = nullptr;
  // strtoull sets errno on overflow but never clears it, so an older error would make a good
  // number look bad.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  // end == text means there were no digits, and a character left at end refuses 70x. strtoull
  // accepts a minus sign and negates in unsigned arithmetic, hence the separate test for it.
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v > kLastKeyFrame)
    return false;
  // Written only once the text has passed, so a refusal leaves the caller's value as it was.
  frame = v;
  return true;
}

// Parse refuses empty values, so an empty record or video means that the option was not given.
struct Options {
  std::string record, video;
  bool fullscreen = false;
  uint64_t key_at = 700;
  // Non-null once --key-at is seen, which tells an explicit 700 from the default.
  const char* key_at_given = nullptr;
  const char* mode = nullptr;  // the one of --fullscreen, --record, --video given
};

// 0 when the options are good, else the exit code after the message.
int Parse(int argc, char** argv, Options& o, bool& done) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      // Answers as soon as it is reached: a mistake earlier on the command line is refused first,
      // one after it is not looked at.
      std::fputs(kUsage, stdout);
      done = true;
      return 0;
    }
    if (arg == "-V" || arg == "--version") {
      std::printf("advert %s\n", VORN_VERSION);
      done = true;
      return 0;
    }
    const char* option = argv[i];
    bool mode = arg == "--fullscreen" || arg == "--record" || arg == "--video";
    if (!mode && arg != "--key-at") return Refuse("unknown option '" + std::string(arg) + "'");
    if (mode && o.mode) {
      if (arg == o.mode) return Refuse(std::string(arg) + " is given twice");
      return Refuse(std::string(o.mode) + " and " + option + " contradict each other");
    }
    if (arg == "--key-at" && o.key_at_given) return Refuse("--key-at is given twice");
    if (mode) o.mode = option;
    if (arg == "--fullscreen") {
      o.fullscreen = true;
      continue;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0')
      return Refuse(std::string(arg) + (arg == "--record"  ? " needs a directory"
                                        : arg == "--video" ? " needs a file name"
                                                           : " needs a frame number"));
    // The next argument is the value even if it starts with a dash: --record --video records into
    // a directory named --video.
    const char* value = argv[++i];
    if (arg == "--record") {
      o.record = value;
    } else if (arg == "--video") {
      o.video = value;
      if (VideoKindOf(value) == VideoKind::kUnknown)
        return Refuse(std::string("--video makes .mp4, .mkv or .gif files, not ") + value);
    } else {
      o.key_at_given = option;
      if (!ParseFrame(value, o.key_at))
        return Refuse(std::string("--key-at takes a frame number from 0 to 65535, not ") + value);
    }
  }
  // Waits until the loop is over, so --key-at may stand before or after the option it goes with.
  if (o.key_at_given && o.record.empty() && o.video.empty())
    return Refuse("--key-at goes with --record or --video");
  return 0;
}

// The Advert lives in this call, so each run starts from fresh state; AdvertMain does not return.
void Program(Machine& m) {
  Advert a{m};
  AdvertMain(a);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool done = false;
  // done tells the 0 of --help and --version from the 0 that means carry on.
  if (int code = Parse(argc, argv, o, done); code != 0 || done) return code;
  // The loop shows one frame before it first looks for a key.
  uint64_t total = std::max<uint64_t>(o.key_at, 1) + kFramesAfterKey;
  // With the default key, total is 700 + 1080 = 1780 frames; --key-at 0 counts as 1 and gives
  // 1081.
  if (!o.record.empty()) return RunRecording({o.record, o.key_at, total}, Program);
  if (!o.video.empty()) return RunVideo({o.video, o.key_at, total}, Program);
  WindowOptions window;
  window.fullscreen = o.fullscreen;
  return RunInWindow(window, Program);
}
