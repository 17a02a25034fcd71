/*
 * Runs a program on a headless machine and hands its displayed frames to the caller's sink, with a
 * progress line on a terminal. Control meets in the frame callback, which polls the flag set by
 * the signal handler, calls the sink and counts the frame. A stop or a sink failure leaves the
 * program as an exception and becomes an exit code in RunRecorder.
 */
#include "host/recorder.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "host/headless.h"

namespace {

std::atomic<bool> g_stop{false};

// Only sets the flag, so a stop takes effect when the program next shows a frame.
void OnStop(int) { g_stop = true; }

// Ctrl-C and SIGTERM for the length of a run; a signal the caller chose to
// ignore stays ignored.
struct StopSignals {
  static constexpr int kSignals[] = {SIGINT, SIGTERM};
  struct sigaction saved[std::size(kSignals)]{};
  StopSignals() {
    // Cleared before the handlers go in, so that a signal arriving during setup is kept.
    g_stop = false;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      sigaction(kSignals[i], nullptr, &saved[i]);
      if (saved[i].sa_handler == SIG_IGN) continue;
      struct sigaction a{};
      a.sa_handler = OnStop;
      sigemptyset(&a.sa_mask);
      sigaction(kSignals[i], &a, nullptr);
    }
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved[i], nullptr);
  }
};

struct Stopped {};

using Clock = std::chrono::steady_clock;

struct Progress {
  bool shown = isatty(STDERR_FILENO) == 1;
  uint64_t total = 0;
  Clock::time_point start = Clock::now(), last{};
};

void ShowProgress(Progress& p, uint64_t done) {
  if (!p.shown || p.total == 0) return;
  Clock::time_point now = Clock::now();
  if (now - p.last < std::chrono::milliseconds(200)) return;
  p.last = now;
  double elapsed = std::chrono::duration<double>(now - p.start).count();
  // 100 of 700 frames in 2 s leave 2 / 100 * 600 = 12 s; no frames done, or total reached, gives
  // 0.
  double left = done > 0 && done < p.total ? elapsed / done * (p.total - done) : 0;
  std::fprintf(stderr, "\radvert: frame %llu of %llu, %.0f s left\x1B[K",
               static_cast<unsigned long long>(done), static_cast<unsigned long long>(p.total),
               left);
}

void EndProgress(const Progress& p) {
  if (p.shown && p.total != 0) std::fputs("\r\x1B[K", stderr);
}

}  // namespace

int RunRecorder(const Recorder& recorder, const std::function<void(Machine&)>& program) {
  StopSignals signals;
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeysAtFrame(host, "\x1B", recorder.key_at_frame);  // Esc, as the scroller asks
  Progress progress;
  progress.total = recorder.total_frames;
  uint64_t done = 0;
  host.on_frame = [&](Machine& shown) {
    // Checked before the sink, so a stop requested between frames writes no further one.
    if (g_stop) throw Stopped{};
    recorder.frame(shown);
    ShowProgress(progress, ++done);
    if (g_stop) throw Stopped{};
  };
  int code = 0;
  try {
    program(m);
  } catch (const HaltRequest& halt) {
    code = halt.code;
  } catch (const RecorderFailure& failure) {
    EndProgress(progress);
    std::fprintf(stderr, "advert: %s\n", failure.message.c_str());
    return 1;
  } catch (const Stopped&) {
    code = 255;
  }
  EndProgress(progress);
  return code;
}
