#include "host/recorder/recorder.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "host/headless/headless.h"
#include "host/recorder/recorder_progress.h"
#include "host/common/signals.h"

namespace {

constexpr SignalUse kSignals[] = {{SIGINT, SignalAct::End},
                                  {SIGTERM, SignalAct::End},
                                  {SIGHUP, SignalAct::End},
                                  {SIGPIPE, SignalAct::Ignore}};

struct Stopped {};

using Clock = std::chrono::steady_clock;

struct Progress {
  bool shown = isatty(STDERR_FILENO) == 1;
  ProgressRate rate;
  Clock::time_point start = Clock::now(), last{};
};

void ShowProgress(Progress& p, uint64_t done) {
  if (!p.shown || p.rate.total == 0) return;
  Clock::time_point now = Clock::now();
  if (now - p.last < std::chrono::duration<double>(kProgressStep)) return;
  p.last = now;
  double left = ProgressLeft(p.rate, std::chrono::duration<double>(now - p.start).count(), done);
  std::fprintf(stderr, "\radvert: frame %llu of %llu", static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(p.rate.total));
  if (left >= 0) std::fprintf(stderr, ", %.0f s left", left);
  std::fputs("\x1B[K", stderr);
}

void EndProgress(const Progress& p) {
  if (p.shown && p.rate.total != 0) std::fputs("\r\x1B[K", stderr);
}

}  // namespace

RecorderSignals::RecorderSignals() : SignalsScope(kSignals) {}

int RunRecorder(const Recorder& recorder, const std::function<void(Machine&)>& program) {
  Machine m;
  MachineReset(m);
  HeadlessHost host;
  HeadlessAttach(m, host);
  ScriptKeysAtFrame(host, "\x1B", recorder.key_at_frame);  // Esc, as the scroller asks
  Progress progress;
  progress.rate.total = recorder.total_frames;
  uint64_t done = 0;
  host.on_frame = [&](Machine& shown) {
    if (SignalEnding()) throw Stopped{};
    recorder.frame(shown);
    ShowProgress(progress, ++done);
    if (SignalEnding()) throw Stopped{};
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
