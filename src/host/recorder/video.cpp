// A video: the program's frames built as they are shown and fed to ffmpeg,
// which writes into a temporary file beside the target, put in place once
// ffmpeg has finished well. Its chatter is shown only if it fails.
#include "host/recorder/video.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/part_file.h"
#include "host/common/signals.h"
#include "host/recorder/recorder.h"
#include "host/recorder/video_ffmpeg.h"
#include "host/recorder/video_frames.h"

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

struct Encoder {
  VideoKind kind = VideoKind::kUnknown;
  Ffmpeg ffmpeg;
  std::vector<uint8_t> frame;
};

// Straight from video memory, without marking it used by the program.
void BuildFrame(Machine& m, Encoder& e) {
  const uint8_t* screen = MemoryAt(m, kFrameBuffer);
  if (e.kind == VideoKind::kMp4) return BuildYuv(screen, m.vga.dac_rgb.data(), e.frame);
  BuildPal8(screen, m.vga.dac_rgb.data(), e.kind == VideoKind::kGif, e.frame);
}

// Runs the program with its frames going to ffmpeg, and waits for ffmpeg:
// the exit code, after saying why where it is 1.
int Encode(const VideoOptions& options, const std::function<void(Machine&)>& program, Encoder& e) {
  std::string cannot = "cannot make " + options.path + ": ";
  Recorder recorder;
  recorder.run = options.run;
  recorder.frame = [&](Machine& shown) {
    BuildFrame(shown, e);
    // After a signal the recorder ends the run with 255 itself.
    if (FfmpegSend(e.ffmpeg, e.frame.data(), e.frame.size()) || SignalEnding()) return;
    std::string why = FfmpegFinish(e.ffmpeg, false);
    throw RecorderFailure{cannot + (why.empty() ? "ffmpeg failed (exit code 0)" : why)};
  };
  int code = RunRecorder(recorder, program);
  if (e.ffmpeg.pid < 0) return code;  // a failure, said already
  std::string why = FfmpegFinish(e.ffmpeg, code != 0);
  if (code != 0) return code;
  if (SignalEnding()) return 255;
  if (why.empty()) return 0;
  std::fprintf(stderr, "%s: %s%s\n", options.run.program_name, cannot.c_str(), why.c_str());
  return 1;
}

}  // namespace

VideoKind VideoKindOf(std::string_view path) {
  std::string name = Lower(path);
  auto ends = [&](std::string_view ext) {
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  };
  if (ends(".mp4")) return VideoKind::kMp4;
  if (ends(".mkv")) return VideoKind::kMkv;
  if (ends(".gif")) return VideoKind::kGif;
  return VideoKind::kUnknown;
}

int RunVideo(const VideoOptions& options, const std::function<void(Machine&)>& program) {
  std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) {
    std::fprintf(stderr,
                 "%s: --video needs the ffmpeg program, which is not on the PATH "
                 "(on Debian or Ubuntu: sudo apt install ffmpeg)\n",
                 options.run.program_name);
    return 1;
  }
  PartFile out;
  if (std::string error = PartCreate(out, options.path); !error.empty()) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", options.run.program_name,
                 options.path.c_str(), error.c_str());
    return 1;
  }
  RecorderSignals signals;
  Encoder e;
  e.kind = VideoKindOf(options.path);
  // ffmpeg writes through its descriptor 3, the file made here, never
  // opening a name of its own.
  int code = 1;
  std::string error =
      FfmpegStart(e.ffmpeg, ffmpeg, FfmpegArguments(e.kind, "/proc/self/fd/3"), out.fd);
  if (error.empty())
    code = Encode(options, program, e);
  else
    std::fprintf(stderr, "%s: cannot start %s: %s\n", options.run.program_name, ffmpeg.c_str(),
                 error.c_str());
  if (code != 0) {
    PartDiscard(out);
  } else if (std::string placed = PartPlace(out); !placed.empty()) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", options.run.program_name,
                 options.path.c_str(), placed.c_str());
    code = 1;
  }
  return code;
}
