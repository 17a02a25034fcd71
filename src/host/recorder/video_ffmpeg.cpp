// ffmpeg is fed raw frames as they are made: for the MP4, yuv420p already at
// its size; otherwise 8-bit indexed frames with their palette. Both its pipes
// are non-blocking on our side and every wait is a poll() that includes the
// signal module's wake-up, so that Ctrl-C or SIGTERM ends the run whatever
// ffmpeg does: stops reading, writes without end, or ignores SIGTERM.
#include "host/recorder/video_ffmpeg.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/common/signals.h"
#include "host/recorder/video_frames.h"

extern char** environ;

namespace {

// 25.175 MHz / 800 / 449: the VGA's frame rate, exactly.
constexpr char kVgaRate[] = "125875/1796";
// How long its group is given to end on SIGTERM before SIGKILL.
constexpr int kGraceMs = 300;
// What is read of its log after it ended: a child of its own could hold
// the pipe open and write on.
constexpr size_t kLastReadBytes = 1 << 20;

std::string VideoSize(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// What ffmpeg is told after its input: the filters, the codec and the
// container of each kind.
std::vector<std::string> OutputArguments(VideoKind kind) {
  switch (kind) {
    case VideoKind::kMp4:
      // yuv420p and the High profile are what browsers and phones play.
      // superfast: a quarter less CPU than veryfast for a file twice the size
      // (some 12 MB for the intro), so that a video is ready in well under
      // the intro's own time on a busy machine.
      return {"-c:v",       "libx264", "-profile:v",   "high",  "-preset",          "superfast",
              "-crf",       "16",      "-colorspace",  "bt709", "-color_primaries", "bt709",
              "-color_trc", "bt709",   "-color_range", "tv",    "-movflags",        "+faststart",
              "-f",         "mp4"};
    case VideoKind::kMkv:
      return {"-vf", "setsar=5/6", "-c:v", "ffv1", "-level",
              "3",   "-pix_fmt",   "bgr0", "-f",   "matroska"};
    case VideoKind::kGif:
      // A GIF's delays are whole hundredths: 50 frames a second is the
      // nearest rate that plays true; the fps filter drops frames, never
      // blends them, and round=up keeps for each of its frames the one on
      // screen at its start. Each frame keeps its own palette, the DAC's
      // colours.
      return {"-vf", "fps=50:round=up", "-loop", "0", "-f", "gif"};
    case VideoKind::kUnknown: break;
  }
  return {};
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// One read of what ffmpeg wrote; its end closes the pipe.
void ReadLog(Ffmpeg& f) {
  char block[65536];
  ssize_t n = f.log < 0 ? 0 : read(f.log, block, sizeof block);
  if (n > 0)
    LogTake(f.tail, std::string_view(block, size_t(n)));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    CloseFd(f.log);
}

// Waits for `fd` to be ready for `events`, for ffmpeg to end, or for a
// signal, up to `timeout_ms` (-1: no limit), reading its log meanwhile.
// True when `fd` is ready or ffmpeg ended.
bool Wait(Ffmpeg& f, int fd, short events, int timeout_ms) {
  pollfd fds[4] = {
      {f.pidfd, POLLIN, 0}, {f.log, POLLIN, 0}, {SignalsWakeFd(), POLLIN, 0}, {fd, events, 0}};
  if (poll(fds, 4, timeout_ms) <= 0) return false;
  if (fds[1].revents != 0) ReadLog(f);
  if (fds[2].revents != 0) SignalsDrain();
  return fds[0].revents != 0 || fds[3].revents != 0;
}

// SIGTERM to its group, then SIGKILL once the grace is over.
void Stop(Ffmpeg& f) {
  kill(-f.pid, SIGTERM);
  pollfd ended = {f.pidfd, POLLIN, 0};
  while (poll(&ended, 1, kGraceMs) < 0 && errno == EINTR) {
  }
  kill(-f.pid, SIGKILL);
}

std::string HowItEnded(int status) {
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status)) + ", " +
           strsignal(WTERMSIG(status));
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

void LogTake(FfmpegLog& log, std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n' || c == '\r') {
      if (log.line.empty()) continue;
      if (log.lines.size() == kLogLines) log.lines.erase(log.lines.begin());
      log.lines.push_back(std::move(log.line));
      log.line.clear();
      log.cut = false;
    } else if (log.line.size() < kLogLineBytes) {
      log.line += c;
    } else if (!log.cut) {
      log.line += " ...";
      log.cut = true;
    }
  }
}

std::string LogTail(const FfmpegLog& log) {
  std::vector<const std::string*> shown;
  for (const std::string& line : log.lines) shown.push_back(&line);
  if (!log.line.empty()) shown.push_back(&log.line);
  size_t from = shown.size() > size_t(kLogLines) ? shown.size() - kLogLines : 0;
  std::string out;
  for (size_t i = from; i < shown.size(); ++i) out += "\n  " + *shown[i];
  return out;
}

std::vector<std::string> FfmpegArguments(VideoKind kind, const std::string& output) {
  bool mp4 = kind == VideoKind::kMp4, gif = kind == VideoKind::kGif;
  std::string size = mp4   ? VideoSize(kMp4Width, kMp4Height)
                     : gif ? VideoSize(kGifWidth, kGifHeight)
                           : VideoSize(kScreenWidth, kScreenHeight);
  std::vector<std::string> args = {"ffmpeg",      "-nostdin", "-hide_banner",
                                   "-loglevel",   "error",    "-f",
                                   "rawvideo",    "-pix_fmt", mp4 ? "yuv420p" : "pal8",
                                   "-video_size", size,       "-framerate",
                                   kVgaRate,      "-i",       "pipe:0"};
  for (std::string& a : OutputArguments(kind)) args.push_back(std::move(a));
  args.insert(args.end(), {"-y", "file:" + output});
  return args;
}

std::string FfmpegStart(Ffmpeg& f, const std::string& program, const std::vector<std::string>& args,
                        int output_fd) {
  int in[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return std::strerror(errno);
  if (pipe2(err, O_CLOEXEC) != 0) {
    int error = errno;
    close(in[0]);
    close(in[1]);
    return std::strerror(error);
  }
  f.input = in[1];
  f.log = err[0];
  fcntl(f.input, F_SETFL, O_NONBLOCK);
  fcntl(f.log, F_SETFL, O_NONBLOCK);
  fcntl(f.input, F_SETPIPE_SZ, 1 << 20);  // fewer wake-ups a frame; a smaller pipe works too
  // Above the three it is given, so that the move to 3 is a real dup2.
  int output = fcntl(output_fd, F_DUPFD_CLOEXEC, 10);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.reserve(copy.size() + 1);
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, 3);
  // Its own process group: Ctrl-C at the terminal is ours to act on, and
  // ffmpeg and anything it starts are stopped by us together.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int error = output < 0
                  ? errno
                  : posix_spawn(&f.pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(err[1]);
  if (output >= 0) close(output);
  if (error != 0) {
    f.pid = -1;
    CloseFd(f.input);
    CloseFd(f.log);
    return std::strerror(error);
  }
  // By the system call: glibc 2.36 declares pidfd_open without C linkage.
  f.pidfd = int(syscall(SYS_pidfd_open, f.pid, 0));
  if (f.pidfd < 0) {
    error = errno;
    Stop(f);
    waitpid(f.pid, nullptr, 0);
    f.pid = -1;
    CloseFd(f.input);
    CloseFd(f.log);
    return std::strerror(error);
  }
  return "";
}

bool FfmpegSend(Ffmpeg& f, const uint8_t* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    if (SignalEnding()) return false;
    ssize_t n = write(f.input, bytes + done, size - done);
    if (n > 0)
      done += size_t(n);
    else if (errno != EAGAIN && errno != EINTR)
      return false;  // EPIPE: it ended
    else
      Wait(f, f.input, POLLOUT, -1);
  }
  return true;
}

std::string FfmpegFinish(Ffmpeg& f, bool stop) {
  CloseFd(f.input);
  if (f.pid < 0) return "ffmpeg did not start";
  bool stopped = stop || SignalEnding();
  while (!stopped && !Wait(f, -1, 0, -1)) stopped = SignalEnding() != 0;
  if (stopped) Stop(f);
  int status = 0;
  while (waitpid(f.pid, &status, 0) < 0 && errno == EINTR) {
  }
  f.pid = -1;
  CloseFd(f.pidfd);
  for (size_t read_at_end = 0; f.log >= 0 && read_at_end < kLastReadBytes; read_at_end += 65536) {
    pollfd more = {f.log, POLLIN, 0};
    if (poll(&more, 1, 0) <= 0) break;
    ReadLog(f);
  }
  CloseFd(f.log);
  if (stopped) return "ffmpeg stopped";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return "ffmpeg failed (" + HowItEnded(status) + ")" + (LogTail(f.tail).empty() ? "" : ":") +
         LogTail(f.tail);
}
