// A private X server for one test process: Xvfb on the first free display
// from :90 upwards, and the X tools a test drives it with (xdotool for keys
// and window sizes, ImageMagick's import for screenshots). Waits block until
// what they wait for happens instead of asking again and again.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/child_exit.h"
#include "support/scoped_env.h"
#include "support/x_window.h"

struct Xvfb {
  pid_t pid = -1;
  std::string display;  // ":90"
  int width = 0, height = 0, depth = 24;
  bool shared_memory = true;  // false: a server without MIT-SHM, as across a network

  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { Stop(); }

  // Starts the server and returns once it accepts connections; false when
  // no display from :90 to :189 could be had.
  bool Start(int w = 1280, int h = 1024, int bits = 24) {
    width = w;
    height = h;
    depth = bits;
    for (int n = 90; n < 190; ++n)
      if (TryDisplay(n)) return true;
    return false;
  }

  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

 private:
  // -noreset: a keymap a test sets stays when its client disconnects.
  // Xvfb writes the display number to -displayfd once it listens; when the
  // display is taken it exits and the pipe reads end of file.
  bool TryDisplay(int n) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string name = ":" + std::to_string(n);
    std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::string fd = std::to_string(fds[1]);
    pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<const char*> argv = {"Xvfb",       name.c_str(), "-nolisten", "tcp",
                                       "-noreset",   "-screen",    "0",         screen.c_str(),
                                       "-displayfd", fd.c_str()};
      if (!shared_memory) argv.insert(argv.end(), {"-extension", "MIT-SHM"});
      argv.push_back(nullptr);
      execvp("Xvfb", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(fds[1]);
    std::string said;
    char buf[16];
    pollfd p{fds[0], POLLIN, 0};
    while (said.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
      ssize_t got = read(fds[0], buf, sizeof buf);
      if (got <= 0) break;
      said.append(buf, got);
    }
    close(fds[0]);
    if (child > 0 && said == std::to_string(n) + "\n") {
      pid = child;
      display = name;
      return true;
    }
    if (child > 0) {
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
    return false;
  }
};

// Runs a shell command; its standard output, or nullopt when it failed.
inline std::optional<std::string> Shell(const std::string& command) {
  FILE* f = popen(command.c_str(), "r");
  if (!f) return std::nullopt;
  std::string out;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
  int status = pclose(f);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The id of the top-level window titled exactly `title`, once it is there;
// empty when it has not come within ten seconds.
inline std::string FindWindow(const std::string& title) { return WaitForWindow(title, 10000); }

// A screenshot in 8-bit RGB, read from the PPM that ImageMagick writes.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[3 * (size_t(y) * width + x)];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

// An image from the PPM that a command writes on its standard output.
inline std::optional<Screenshot> ReadPpmFrom(const std::string& command) {
  auto ppm = Shell(command);
  if (!ppm) return std::nullopt;
  Screenshot s;
  int maxval = 0, used = 0;
  if (std::sscanf(ppm->c_str(), "P6 %d %d %d%n", &s.width, &s.height, &maxval, &used) != 3 ||
      maxval != 255)
    return std::nullopt;
  size_t start = used + 1;  // one blank after the header
  size_t size = size_t(s.width) * s.height * 3;
  if (ppm->size() < start + size) return std::nullopt;
  s.rgb.assign(ppm->begin() + start, ppm->begin() + start + size);
  return s;
}

// `window` is an X window id, or "root" for the whole screen.
inline std::optional<Screenshot> TakeScreenshot(const std::string& window) {
  return ReadPpmFrom("import -window " + window + " -depth 8 ppm:- 2>/dev/null");
}

// An image file (a recorded PNG frame, say) in the same form.
inline std::optional<Screenshot> LoadImage(const std::string& path) {
  return ReadPpmFrom("convert '" + path + "' -depth 8 ppm:- 2>/dev/null");
}

// Starts `argv` with DISPLAY set to `display` (unset when empty) and its
// standard error going to `stderr_path`.
inline pid_t SpawnOnDisplay(const std::vector<std::string>& argv, const std::string& display,
                            const std::string& stderr_path) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (display.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(err, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// The exit code of `pid`, or -1 (after killing it) when it has not ended
// within `limit_ms`, or it died of a signal. A pidfd reads ready as the
// child ends.
inline int WaitForExit(pid_t pid, int limit_ms) {
  int status = 0;
  if (ChildEnded(pid, limit_ms, status)) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}
