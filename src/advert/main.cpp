// advert: the VGA advertisement, shown in a window, or recorded frame by
// frame into a directory of PNGs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "advert/flow.h"
#include "host/record.h"
#include "host/window.h"

namespace {

constexpr char kUsage[] =
    "usage: advert [--fullscreen]\n"
    "       advert --record DIR [--key-at FRAME]\n"
    "Shows the Onyk board's VGA advertisement; any key ends it.\n"
    "  --fullscreen      fill the screen instead of a window\n"
    "  --record DIR      run without a display and write every frame to DIR as\n"
    "                    000000.png, 000001.png, ...\n"
    "  --key-at FRAME    with --record: the key comes after FRAME frames (700)\n"
    "  --help, --version\n";

int Usage(const std::string& error) {
  std::fprintf(stderr, "advert: %s\n%s", error.c_str(), kUsage);
  return 2;
}

bool ParseFrame(const char* text, uint64_t& frame) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return false;
  frame = v;
  return true;
}

void Program(Machine& m) {
  Advert a{m};
  AdvertMain(a);
}

}  // namespace

int main(int argc, char** argv) {
  RecordOptions record;
  WindowOptions window;
  bool recording = false, key_at_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("advert %s\n", VORN_VERSION);
      return 0;
    } else if (arg == "--fullscreen") {
      window.fullscreen = true;  // a recording has no window and ignores it
    } else if (arg == "--record" || arg == "--key-at") {
      if (i + 1 >= argc) return Usage(std::string(arg) + " needs a value");
      const char* value = argv[++i];
      if (arg == "--record") {
        recording = true;
        record.directory = value;
      } else if (!ParseFrame(value, record.key_at_frame)) {
        return Usage(std::string("not a frame number: ") + value);
      } else {
        key_at_given = true;
      }
    } else {
      return Usage("unknown option " + std::string(arg));
    }
  }
  if (key_at_given && !recording) return Usage("--key-at goes with --record");
  if (record.directory.empty() && recording) return Usage("--record needs a directory");
  if (recording) return RunRecording(record, Program);
  return RunInWindow(window, Program);
}
