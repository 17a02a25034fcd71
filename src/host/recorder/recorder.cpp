/*
 * Runs a program on a headless machine, passes its displayed frames to the caller's sink and
 * returns an exit code. The frame callback asks SignalEnding before and after the sink and halts
 * with 255 once a signal has come. A sink that fails throws RecorderFailure through the program,
 * to be reported in RunRecorder.
 */
#include "host/recorder/recorder.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "host/common/signals.h"
#include "host/headless/headless.h"
#include "host/recorder/recorder_progress.h"

namespace {

constexpr SignalUse kSignals[] = {{SIGINT, SignalAct::End},
                                  {SIGTERM, SignalAct::End},
                                  {SIGHUP, SignalAct::End},
                                  {SIGPIPE, SignalAct::Ignore}};

using Clock = std::chrono::steady_clock;

struct Progress {
  const char* program_name = "";
  bool shown = isatty(STDERR_FILENO) == 1;
  ProgressRate rate;
  Clock::time_point start = Clock::now(), last{};
};

void ShowProgress(Progress& p, uint64_t done) {
  if (!p.shown || p.rate.total == 0) return;
  Clock::time_point now = Clock::now();
  // ProgressLeft stores a sample on calls past its warm-up, so this gate also spaces the samples
  // its rate is measured from.
  if (now - p.last < std::chrono::duration<double>(kProgressStep)) return;
  p.last = now;
  double left = ProgressLeft(p.rate, std::chrono::duration<double>(now - p.start).count(), done);
  std::fprintf(stderr, "\r%s: frame %llu of %llu", p.program_name,
               static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(p.rate.total));
  // Negative means no estimate yet: of 700 frames, the first 63 show the count alone, and so do
  // later ones until six samples give a steady rate.
  if (left >= 0) std::fprintf(stderr, ", %.0f s left", left);
  std::fputs("\x1B[K", stderr);
}

void EndProgress(const Progress& p) {
  if (p.shown && p.rate.total != 0) std::fputs("\r\x1B[K", stderr);
}

}  // namespace

RecorderSignals::RecorderSignals() : SignalsScope(kSignals) {}

int RunRecorder(const Recorder& recorder, const std::function<void(Machine&)>& program) {
  const RecorderRun& run = recorder.run;
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeysAtFrame(host, run.key, run.key_at_frame);
  Progress progress;
  progress.program_name = run.program_name;
  progress.rate.total = run.total_frames;
  uint64_t done = 0;
  // A signal ends the run as Ctrl-C does, after the frame in hand.
  host.on_frame = [&](Machine& shown) {
    if (SignalEnding()) Halt(255);
    recorder.frame(shown);
    ShowProgress(progress, ++done);
    if (SignalEnding()) Halt(255);
  };
  int code = 0;
  try {
    code = RunProgram(m, host, program);
  } catch (const RecorderFailure& failure) {
    // Wipes the progress line first, so that the message starts on an empty row.
    EndProgress(progress);
    std::fprintf(stderr, "%s: %s\n", run.program_name, failure.message.c_str());
    return 1;
  }
  EndProgress(progress);
  return code;
}
