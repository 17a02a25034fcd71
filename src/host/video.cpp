// ffmpeg reads raw frames as they are made: for the MP4, yuv420p already
// at its size; otherwise 8-bit indexed frames with their palette (the pixels
// as the frame buffer holds them, the palette as the DAC shows it). It writes
// under a temporary name beside the file, renamed once ffmpeg has finished
// well. Its chatter goes to a memory file, shown only if it fails.
#include "host/video.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/recorder.h"
#include "host/signals.h"

extern char** environ;

namespace {

// 25.175 MHz / 800 / 449: the VGA's frame rate, exactly.
constexpr char kVgaRate[] = "125875/1796";
constexpr int kGifWidth = 640, kGifHeight = 480;
// The MP4's frame: each screen pixel 5 x 6 (see BuildYuv).
constexpr int kMp4ScaleX = 5, kMp4ScaleY = 6;
constexpr int kMp4Width = kScreenWidth * kMp4ScaleX, kMp4Height = kScreenHeight * kMp4ScaleY;

std::string VideoSize(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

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
    struct stat st{};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

// What ffmpeg is told after its input: the filters, the codec and the
// container of each kind.
std::vector<std::string> OutputArguments(VideoKind kind) {
  switch (kind) {
    case VideoKind::kMp4:
      // yuv420p and the High profile are what browsers and phones play.
      // superfast: a quarter less CPU than veryfast for a file twice the size
      // (some 12 MB for the intro), so that a video is ready in well under
      // the intro's own time on a busy machine.
      return {"-c:v", "libx264", "-profile:v", "high", "-preset", "superfast", "-crf", "16",
              "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
              "-color_range", "tv", "-movflags", "+faststart", "-f", "mp4"};
    case VideoKind::kMkv:
      return {"-vf", "setsar=5/6", "-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-f",
              "matroska"};
    case VideoKind::kGif:
      // A GIF's delays are whole hundredths: 50 frames a second is the
      // nearest rate that plays true; the fps filter drops frames, never
      // blends them. Each frame keeps its own palette, the DAC's colours.
      return {"-vf", "fps=50", "-loop", "0", "-f", "gif"};
    case VideoKind::kUnknown:
      break;
  }
  return {};
}

struct Encoder {
  VideoKind kind = VideoKind::kUnknown;
  pid_t pid = -1;
  int input = -1;
  int log = -1;
  std::vector<uint8_t> frame;
};

std::string Spawn(const std::string& ffmpeg, const std::string& part, Encoder& e) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::strerror(errno);
  e.input = pipe_fds[1];
  e.log = memfd_create("ffmpeg-log", MFD_CLOEXEC);
  if (e.log < 0) return std::strerror(errno);
  bool mp4 = e.kind == VideoKind::kMp4, gif = e.kind == VideoKind::kGif;
  std::string size = mp4   ? VideoSize(kMp4Width, kMp4Height)
                     : gif ? VideoSize(kGifWidth, kGifHeight)
                           : VideoSize(kScreenWidth, kScreenHeight);
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                   "-f", "rawvideo", "-pix_fmt", mp4 ? "yuv420p" : "pal8",
                                   "-video_size", size, "-framerate", kVgaRate, "-i", "pipe:0"};
  for (std::string& a : OutputArguments(e.kind)) args.push_back(std::move(a));
  args.insert(args.end(), {"-y", part});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, e.log, STDERR_FILENO);
  // Its own process group: Ctrl-C at the terminal is ours to act on, and
  // ffmpeg is stopped by us rather than finishing a file of its own.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int error = posix_spawn(&e.pid, ffmpeg.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[0]);
  if (error != 0) {
    e.pid = -1;
    return std::strerror(error);
  }
  return "";
}

struct Ycc {
  uint8_t y, cb, cr;
};

// BT.709 at studio range, as the MP4 is tagged.
Ycc ToYcc(uint32_t rgb) {
  double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  auto eight = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {eight(16 + luma * 219 / 255), eight(128 + (b - luma) / 1.8556 * 224 / 255),
          eight(128 + (r - luma) / 1.5748 * 224 / 255)};
}

// The MP4's frame, made here rather than by ffmpeg's scaler, which would be
// the slowest step of the encoding: each pixel 5x6 (the smallest whole
// scale with square pixels at 4:3), and each chroma sample, which yuv420p
// shares between two columns, the mean of the two pixels it covers, so that
// the art's edges stay truest. Six rows a pixel is even: no chroma sample
// straddles two rows of the screen.
void BuildYuv(const uint8_t* screen, const uint32_t* dac, std::vector<uint8_t>& f) {
  constexpr int kW = kMp4Width, kH = kMp4Height, kCw = kW / 2;
  f.resize(kW * kH * 3 / 2);
  Ycc colour[256];
  for (int i = 0; i < 256; ++i) colour[i] = ToYcc(dac[i]);
  uint8_t* luma = f.data();
  uint8_t* cb = luma + kW * kH;
  uint8_t* cr = cb + kCw * (kH / 2);
  for (int sy = 0; sy < kScreenHeight; ++sy) {
    const uint8_t* src = screen + sy * kScreenWidth;
    uint8_t* row = luma + sy * kMp4ScaleY * kW;
    for (int x = 0; x < kW; ++x) row[x] = colour[src[x / kMp4ScaleX]].y;
    for (int r = 1; r < kMp4ScaleY; ++r) std::memcpy(row + r * kW, row, kW);
    uint8_t* u = cb + sy * kMp4ScaleY / 2 * kCw;
    uint8_t* v = cr + sy * kMp4ScaleY / 2 * kCw;
    for (int c = 0; c < kCw; ++c) {
      const Ycc& left = colour[src[2 * c / kMp4ScaleX]];
      const Ycc& right = colour[src[(2 * c + 1) / kMp4ScaleX]];
      u[c] = uint8_t((left.cb + right.cb + 1) / 2);
      v[c] = uint8_t((left.cr + right.cr + 1) / 2);
    }
    for (int r = 1; r < kMp4ScaleY / 2; ++r) {
      std::memcpy(u + r * kCw, u, kCw);
      std::memcpy(v + r * kCw, v, kCw);
    }
  }
}

// Pixels as palette indices, then the palette as 256 native 0xAARRGGBB
// words: ffmpeg's raw pal8 frame. The GIF's frame is scaled here, as no
// scaler of ffmpeg's keeps an indexed frame indexed.
void BuildFrame(Machine& m, Encoder& e) {
  const uint8_t* screen = MemoryAt(m, kFrameBuffer);  // not marked used by the program
  std::vector<uint8_t>& f = e.frame;
  if (e.kind == VideoKind::kMp4) return BuildYuv(screen, m.vga.dac_rgb.data(), f);
  if (e.kind == VideoKind::kGif) {
    f.resize(kGifWidth * kGifHeight + 1024);
    for (int y = 0; y < kGifHeight; ++y) {
      const uint8_t* row = screen + (2 * y + 1) * kScreenHeight / (2 * kGifHeight) * kScreenWidth;
      for (int x = 0; x < kGifWidth; ++x) f[y * kGifWidth + x] = row[x / 2];
    }
  } else {
    f.assign(screen, screen + kScreenWidth * kScreenHeight);
    f.resize(f.size() + 1024);
  }
  uint8_t* palette = f.data() + f.size() - 1024;
  for (int i = 0; i < 256; ++i) {
    uint32_t argb = 0xFF000000u | m.vga.dac_rgb[i];
    std::memcpy(palette + 4 * i, &argb, 4);
  }
}

// False once ffmpeg has ended (EPIPE): why, its log tells.
bool Send(Encoder& e) {
  for (size_t done = 0; done < e.frame.size();) {
    ssize_t n = write(e.input, e.frame.data() + done, e.frame.size() - done);
    if (n > 0)
      done += size_t(n);
    else if (errno != EINTR)
      return false;
  }
  return true;
}

// Ends ffmpeg's input and waits for it, stopping it when asked or when
// Ctrl-C or SIGTERM comes meanwhile; true if it ended well.
bool Finish(Encoder& e, bool stop) {
  if (e.input >= 0) close(e.input);
  e.input = -1;
  if (e.pid < 0) return false;
  bool stopped = false;
  int status = 0;
  for (;;) {
    if ((stop || SignalEnding()) && !stopped) {
      kill(e.pid, SIGTERM);
      stopped = true;
    }
    if (waitpid(e.pid, &status, 0) == e.pid || errno != EINTR) break;
  }
  e.pid = -1;
  return !stopped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The last lines ffmpeg wrote, indented under our own line.
std::string LogTail(int fd) {
  std::string text;
  char block[4096];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, block, sizeof block, at);
    if (n <= 0) break;
    text.append(block, size_t(n));
    at += n;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t from = text.size();
  for (int lines = 0; lines < 6 && from != std::string::npos && from > 0; ++lines)
    from = text.rfind('\n', from - 1);
  text = from == std::string::npos ? text : text.substr(from + 1);
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out += "\n  " + text.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

// Makes the temporary file, so that a place the video cannot go is told
// now rather than after the encoding; "" or the reason.
std::string MakePart(const std::string& path, const std::string& part) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return "";
}

// Runs the program with its frames going to ffmpeg, and waits for ffmpeg:
// the exit code, after saying why where it is 1.
int Encode(const VideoOptions& options, const std::function<void(Machine&)>& program,
           Encoder& e) {
  std::string failed = "cannot make " + options.path + ": ffmpeg failed:";
  Recorder recorder;
  recorder.key_at_frame = options.key_at_frame;
  recorder.total_frames = options.total_frames;
  recorder.frame = [&](Machine& shown) {
    BuildFrame(shown, e);
    if (!Send(e)) {
      Finish(e, false);
      throw RecorderFailure{failed + LogTail(e.log)};
    }
  };
  int code = RunRecorder(recorder, program);
  bool finished = Finish(e, code != 0);
  if (code != 0) return code;
  if (SignalEnding()) return 255;
  if (finished) return 0;
  std::fprintf(stderr, "advert: %s%s\n", failed.c_str(), LogTail(e.log).c_str());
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
    std::fputs("advert: --video needs the ffmpeg program, which is not on the PATH "
               "(on Debian or Ubuntu: sudo apt install ffmpeg)\n", stderr);
    return 1;
  }
  const std::string& path = options.path;
  std::string part = path + ".part";
  if (std::string error = MakePart(path, part); !error.empty()) {
    std::fprintf(stderr, "advert: cannot write %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  RecorderSignals signals;
  Encoder e;
  e.kind = VideoKindOf(path);
  int code = 1;
  if (std::string error = Spawn(ffmpeg, part, e); error.empty()) {
    code = Encode(options, program, e);
  } else {
    std::fprintf(stderr, "advert: cannot start %s: %s\n", ffmpeg.c_str(), error.c_str());
    Finish(e, true);
  }
  if (e.log >= 0) close(e.log);
  if (code == 0 && rename(part.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "advert: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    code = 1;
  }
  if (code != 0) unlink(part.c_str());
  return code;
}
