// The CPU that advert and its X server use while advert's frame loop runs in
// a window on a private Xvfb, at 960 x 720 and resized to 640 x 400: run time
// of all their threads from the kernel's nanosecond counters
// (/proc/PID/task/*/schedstat) over ten seconds, after two for start-up.
// With ADVERT_BASELINE naming another advert binary, that one is measured in
// the same run, alone and then side by side with this one over the same ten
// seconds (the paired figures, `baseline_*` and `both_over_baseline`), which
// is what to compare on a shared machine, where one run's figure moves by a
// fifth from the next.
//
// AgainstReference sets advert beside the least program that does its
// visible work (the reference: it sleeps to each retrace on the same clock
// and puts each recorded frame's changes with one clipped XShmPutImage of a
// window-sized shared image), a second reference that has the X server fill
// the same changes' runs of one colour (`fills`: the floor of that way of
// drawing, no picture kept here), the baseline when named, and DOSBox on a bare
// retrace loop where it is installed (../shared/peers), each on its own
// Xvfb, started in an order that turns from round to round; the ratios of
// one round are what the goal is stated in.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "advert/advert.h"
#include "advert/flow.h"
#include "host/frames/frame_changes.h"
#include "host/frames/frame_pixels.h"
#include "host/headless/headless.h"
#include "host/window/window_fills.h"
#include "host/window/window_xfill.h"
#include "host/window/window_xshm.h"
#include "platform/clock.h"
#include "platform/vga.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace {

// Nanoseconds that all threads of `pid` have run.
double RunNs(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(task.path() / "schedstat");
    unsigned long long ran = 0;
    if (f >> ran) total += double(ran);
  }
  return total;
}

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// One advert in a window of w x h on an Xvfb of its own.
struct WindowRun {
  Xvfb xvfb;
  pid_t advert = -1;
  double advert_ns = 0, xvfb_ns = 0;  // at the start of the measured span

  std::string Start(const std::string& binary, int w, int h) {
    if (!xvfb.Start()) return "could not start Xvfb";
    ScopedEnv display("DISPLAY", xvfb.display.c_str());
    advert = SpawnOnDisplay({binary}, xvfb.display, "/dev/null");
    std::string id = FindWindow("advert");
    if (id.empty()) return "no window";
    Shell("xdotool windowsize --sync " + id + " " + std::to_string(w) + " " + std::to_string(h));
    return "";
  }
  void Begin() { advert_ns = RunNs(advert), xvfb_ns = RunNs(xvfb.pid); }
  // The shares of a core over span_ns since Begin, as advert's and its
  // server's counters, under `prefix`.
  void Report(benchmark::State& state, const std::string& prefix, double span_ns) {
    double a = RunNs(advert) - advert_ns, x = RunNs(xvfb.pid) - xvfb_ns;
    state.counters[prefix + "advert_percent"] = 100 * a / span_ns;
    state.counters[prefix + "xvfb_percent"] = 100 * x / span_ns;
    state.counters[prefix + "both_percent"] = 100 * (a + x) / span_ns;
  }
  std::string Stop() {
    kill(advert, SIGTERM);
    int code = WaitForExit(advert, 10000);
    return code == 255 ? "" : "advert ended with " + std::to_string(code);
  }
};

// The binaries at the same time, each with its own server, so that what the
// shared machine does to one it does to the others.
void Measure(benchmark::State& state, const std::vector<std::string>& binaries) {
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) {
    std::vector<WindowRun> runs(binaries.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      std::string error = runs[i].Start(binaries[i], w, h);
      if (!error.empty()) return state.SkipWithError(error.c_str());
    }
    sleep(2);
    for (WindowRun& r : runs) r.Begin();
    double t0 = Seconds();
    sleep(10);
    double span_ns = (Seconds() - t0) * 1e9;
    for (size_t i = 0; i < runs.size(); ++i)
      runs[i].Report(state, i == 0 ? "" : "baseline_", span_ns);
    if (runs.size() == 2)
      state.counters["both_over_baseline"] =
          state.counters["both_percent"] / state.counters["baseline_both_percent"];
    for (WindowRun& r : runs) {
      std::string error = r.Stop();
      if (!error.empty()) return state.SkipWithError(error.c_str());
    }
  }
}

// --- the same-work reference, and DOSBox ------------------------------------

constexpr size_t kFramePixels = size_t(kScreenWidth) * kScreenHeight;
constexpr int kLoopFrames = 700;    // the recorded intro up to the key
constexpr int kSettledFrame = 140;  // where the two seconds of start-up end

// The frame loop at rest, replayed in a cycle: its displayed frames from the
// end of start-up to the key, and the frame rectangles each changed from the
// one before (the first from the last).
struct Recording {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<WindowRect>> changed;
  std::array<uint32_t, 256> dac_rgb{};
};

const Recording& LoopRecording() {
  static const Recording recording = [] {
    Recording r;
    Machine m;
    MachineReset(m);
    HeadlessHost host;
    HeadlessAttach(m, host);
    host.on_frame = [&](Machine& mm) {
      if (host.frames_shown <= kSettledFrame || r.frames.size() >= kLoopFrames - kSettledFrame)
        return;
      const uint8_t* fb = MemoryAt(mm, kFrameBuffer);
      r.frames.emplace_back(fb, fb + kFramePixels);
      r.dac_rgb = mm.vga.dac_rgb;
    };
    ScriptKeysAtFrame(host, "\x1B", kLoopFrames);
    Advert a{m};
    try {
      AdvertMain(a);
    } catch (const HaltRequest&) {
    }
    std::vector<uint8_t> kept = r.frames.back();
    for (const std::vector<uint8_t>& frame : r.frames) {
      FrameChanges changes;
      TakeChanges(frame.data(), kept.data(), changes);
      r.changed.emplace_back();
      ChangedRects(changes, r.changed.back());
    }
    return r;
  }();
  return recording;
}

void SleepUntilNs(int64_t ns) {
  timespec t{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// The reference, in a child process on the display DISPLAY names: a w x h
// window, and at each retrace of the same 70.086 Hz clock the recorded
// frame's changes scaled into shared memory and put, clipped to them; with
// `fills`, the changed pixels' runs of one colour filled by the server
// instead, one XFillRectangles per colour, found before the first retrace:
// what is left here is only the asking.
[[noreturn]] void RunReference(const Recording& r, int w, int h, bool fills) {
  prctl(PR_SET_TIMERSLACK, 1UL);
  Display* d = XOpenDisplay(nullptr);
  if (!d) _exit(1);
  Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, w, h, 0, 0, 0);
  XStoreName(d, window, fills ? "fills reference" : "reference");
  XMapWindow(d, window);
  XSync(d, False);
  WindowRect box = Letterbox(w, h);
  std::vector<uint8_t> shown = r.frames.back();
  XFillPresenter filler;
  std::vector<ColourFills> colour_fills(fills ? r.frames.size() + 1 : 0);
  XShmSegmentInfo shm{};
  XImage* image = nullptr;
  GC gc = nullptr;
  uint32_t* corner = nullptr;
  int pitch = 0;
  if (fills) {
    if (!XFillOpen(filler, d, window)) _exit(1);
    FindFills(shown.data(), nullptr, {{0, 0, kScreenWidth, kScreenHeight}}, box,
              colour_fills.back());
    XFillShow(filler, colour_fills.back(), r.dac_rgb, true, w, h);
    std::vector<uint8_t> found = shown;
    for (size_t i = 0; i < r.frames.size(); ++i)
      FindFills(r.frames[i].data(), found.data(), r.changed[i], box, colour_fills[i]);
  } else {
    image =
        XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, nullptr, &shm, w, h);
    if (!image || !ShareMemory(d, size_t(image->bytes_per_line) * h, shm)) _exit(1);
    image->data = shm.shmaddr;
    gc = XCreateGC(d, window, 0, nullptr);
    pitch = image->bytes_per_line;
    corner = reinterpret_cast<uint32_t*>(image->data + size_t(box.y) * pitch) + box.x;
    ScaleFrame(shown.data(), nullptr, r.dac_rgb, corner, pitch, box.w, box.h, nullptr);
    XShmPutImage(d, window, gc, image, 0, 0, 0, 0, w, h, False);
  }
  std::vector<XRectangle> clip;
  int64_t next = MonotonicNs();
  for (size_t i = 0;; i = (i + 1) % r.frames.size()) {
    next += int64_t(kRefreshPeriodNs);
    SleepUntilNs(next);
    const std::vector<WindowRect>& changed = r.changed[i];
    if (changed.empty()) continue;
    if (fills) {
      XFillShow(filler, colour_fills[i], r.dac_rgb, false, w, h);
      continue;
    }
    ScaleRects(r.frames[i].data(), shown.data(), r.dac_rgb, changed, corner, pitch, box.w, box.h);
    clip.clear();
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (const WindowRect& c : changed) {
      WindowRect q = ScaledRect(c, box);
      clip.push_back({short(q.x), short(q.y), static_cast<unsigned short>(q.w),
                      static_cast<unsigned short>(q.h)});
      x0 = std::min(x0, q.x), y0 = std::min(y0, q.y);
      x1 = std::max(x1, q.x + q.w), y1 = std::max(y1, q.y + q.h);
    }
    XSetClipRectangles(d, gc, 0, 0, clip.data(), int(clip.size()), Unsorted);
    XShmPutImage(d, window, gc, image, x0, y0, x0, y0, x1 - x0, y1 - y0, False);
    XFlush(d);
  }
}

// DOSBox on ../shared/peers' retrace loop, where dosbox and nasm are
// installed and RETRACE_ASM names the loop's source: the directory it is
// assembled into, or empty.
std::string RetraceDir() {
  static const std::string dir = []() -> std::string {
    const char* source = std::getenv("RETRACE_ASM");
    if (!source || !*source || !Shell("command -v dosbox >/dev/null && command -v nasm >/dev/null"))
      return "";
    char made[] = "/tmp/retrace-XXXXXX";
    if (!mkdtemp(made)) return "";
    std::string d = made;
    if (!Shell("nasm -f bin -o " + d + "/retrace.com '" + source + "'")) return "";
    return d;
  }();
  return dir;
}

// A program measured beside others, on an Xvfb of its own.
struct Peer {
  enum class Kind { Advert, Reference, FillsReference, Dosbox } kind;
  std::string name, binary;  // binary: for an advert
};

struct PeerRun {
  Xvfb xvfb;
  pid_t pid = -1;
  double ns = 0, xvfb_ns = 0;

  std::string Start(const Peer& p, int w, int h) {
    if (!xvfb.Start()) return "could not start Xvfb";
    ScopedEnv display("DISPLAY", xvfb.display.c_str());
    if (p.kind == Peer::Kind::Advert) {
      pid = SpawnOnDisplay({p.binary}, xvfb.display, "/dev/null");
      std::string id = FindWindow("advert");
      if (id.empty()) return "no window";
      Shell("xdotool windowsize --sync " + id + " " + std::to_string(w) + " " + std::to_string(h));
    } else if (p.kind == Peer::Kind::Reference || p.kind == Peer::Kind::FillsReference) {
      const Recording& r = LoopRecording();
      bool fills = p.kind == Peer::Kind::FillsReference;
      pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        RunReference(r, w, h, fills);
      }
      if (FindWindow(fills ? "fills reference" : "reference").empty()) return "no reference window";
    } else {
      ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
      std::string dir = RetraceDir();
      pid = SpawnOnDisplay(
          {"/usr/bin/dosbox", "-c", "mount c " + dir, "-c", "c:", "-c", "retrace.com"},
          xvfb.display, "/dev/null");
      // Its title changes with its state: found by the start of it.
      if (!Shell("timeout 10 xdotool search --sync --name '^DOSBox' >/dev/null"))
        return "no DOSBox window";
    }
    return "";
  }
  void Begin() { ns = RunNs(pid), xvfb_ns = RunNs(xvfb.pid); }
  // Its and its server's shares of a core over span_ns since Begin.
  std::pair<double, double> Shares(double span_ns) const {
    return {100 * (RunNs(pid) - ns) / span_ns, 100 * (RunNs(xvfb.pid) - xvfb_ns) / span_ns};
  }
  void Stop() {
    kill(pid, SIGTERM);
    if (WaitForExit(pid, 5000) < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, WNOHANG);
    }
  }
};

const char* Baseline() {
  const char* baseline = std::getenv("ADVERT_BASELINE");
  return baseline && *baseline ? baseline : nullptr;
}

void BM_AdvertWindowCpu(benchmark::State& state) { Measure(state, {ADVERT_BINARY}); }

void BM_BaselineWindowCpu(benchmark::State& state) {
  if (!Baseline()) return state.SkipWithError("ADVERT_BASELINE names no binary");
  Measure(state, {Baseline()});
}

void BM_PairedWindowCpu(benchmark::State& state) {
  if (!Baseline()) return state.SkipWithError("ADVERT_BASELINE names no binary");
  Measure(state, {ADVERT_BINARY, Baseline()});
}

// This process's part of a recorded loop frame, each way: the changes as
// fills, as the changed pixels scaled into a 960 x 720 picture, and as the
// changed tiles scaled whole; with the rectangles a frame gives each way.
// With range(0) 1, the caches are emptied before each frame, as the sleep
// to the next retrace and the rest of the machine leave them.
void BM_LoopFrameWork(benchmark::State& state) {
  const Recording& r = LoopRecording();
  WindowRect box = Letterbox(960, 720);
  std::vector<uint8_t> kept = r.frames.back(), shown = kept, scaled_shown = kept;
  std::vector<uint32_t> window(960 * 720), tiles_window(960 * 720);
  ScaleFrame(kept.data(), nullptr, r.dac_rgb, window.data(), 960 * 4, 960, 720, nullptr);
  tiles_window = window;
  std::vector<uint8_t> other(size_t(32) << 20);
  FrameChanges changes;
  std::vector<WindowRect> rects;
  ColourFills fills;
  int64_t find_ns = 0, fill_ns = 0, scale_ns = 0, tiles_ns = 0;
  size_t frames = 0, fill_count = 0, rect_count = 0;
  auto empty_caches = [&] {
    if (state.range(0) == 0) return;
    for (size_t i = 0; i < other.size(); i += 64) other[i] = uint8_t(other[i] + 1);
    benchmark::ClobberMemory();
  };
  for (auto _ : state) {
    for (const std::vector<uint8_t>& frame : r.frames) {
      empty_caches();
      int64_t t0 = MonotonicNs();
      ClearChanges(changes);
      TakeChanges(frame.data(), kept.data(), changes);
      ChangedRects(changes, rects);
      benchmark::ClobberMemory();
      int64_t t1 = MonotonicNs();
      empty_caches();
      int64_t t2 = MonotonicNs();
      ClearFills(fills);
      FindFills(frame.data(), shown.data(), rects, box, fills);
      benchmark::ClobberMemory();
      int64_t t3 = MonotonicNs();
      empty_caches();
      int64_t t4 = MonotonicNs();
      ScaleRects(frame.data(), scaled_shown.data(), r.dac_rgb, rects, window.data(), 960 * 4, 960,
                 720);
      benchmark::ClobberMemory();
      int64_t t5 = MonotonicNs();
      empty_caches();
      int64_t t6 = MonotonicNs();
      ScaleRects(frame.data(), nullptr, r.dac_rgb, rects, tiles_window.data(), 960 * 4, 960, 720);
      benchmark::ClobberMemory();
      int64_t t7 = MonotonicNs();
      find_ns += t1 - t0, fill_ns += t3 - t2, scale_ns += t5 - t4, tiles_ns += t7 - t6;
      ++frames, fill_count += fills.count, rect_count += rects.size();
    }
  }
  if (window != tiles_window) return state.SkipWithError("the tiles painted whole differ");
  state.counters["find_changes_us_per_frame"] = double(find_ns) / 1e3 / double(frames);
  state.counters["fill_us_per_frame"] = double(fill_ns) / 1e3 / double(frames);
  state.counters["scale_us_per_frame"] = double(scale_ns) / 1e3 / double(frames);
  state.counters["scale_tiles_us_per_frame"] = double(tiles_ns) / 1e3 / double(frames);
  state.counters["fills_per_frame"] = double(fill_count) / double(frames);
  state.counters["changed_rects_per_frame"] = double(rect_count) / double(frames);
}
BENCHMARK(BM_LoopFrameWork)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<Peer> Peers() {
  std::vector<Peer> peers = {{Peer::Kind::Advert, "advert", ADVERT_BINARY},
                             {Peer::Kind::Reference, "reference", ""},
                             {Peer::Kind::FillsReference, "fills", ""}};
  if (Baseline()) peers.push_back({Peer::Kind::Advert, "baseline", Baseline()});
  if (!RetraceDir().empty()) peers.push_back({Peer::Kind::Dosbox, "dosbox", ""});
  return peers;
}

// One round: every peer side by side over ten seconds, started in the order
// turned by the round's number. Each program's and its server's share of a
// core, and each advert's and the fills reference's ratios: to each
// reference, its pair (with its server) to the reference's pair, and to
// DOSBox; and advert's to the baseline's. Two builds of the same code differ
// by up to a fifth in one round and some 5 % in the median of five.
void BM_AgainstReference(benchmark::State& state) {
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  static int round = 0;
  std::vector<Peer> peers = Peers();
  for (auto _ : state) {
    std::vector<PeerRun> runs(peers.size());
    size_t first = size_t(round++) % peers.size();
    for (size_t k = 0; k < peers.size(); ++k) {
      size_t i = (first + k) % peers.size();
      std::string error = runs[i].Start(peers[i], w, h);
      if (!error.empty()) {
        for (PeerRun& r : runs)
          if (r.pid > 0) r.Stop();
        return state.SkipWithError((peers[i].name + ": " + error).c_str());
      }
    }
    sleep(3);
    for (PeerRun& r : runs) r.Begin();
    double t0 = Seconds();
    sleep(10);
    double span_ns = (Seconds() - t0) * 1e9;
    std::map<std::string, std::pair<double, double>> shares;
    for (size_t i = 0; i < runs.size(); ++i) shares[peers[i].name] = runs[i].Shares(span_ns);
    for (PeerRun& r : runs) r.Stop();
    for (const auto& [name, share] : shares) {
      state.counters[name + "_percent"] = share.first;
      state.counters[name + "_xvfb_percent"] = share.second;
    }
    for (const char* program : {"advert", "baseline", "fills"}) {
      if (!shares.count(program)) continue;
      auto [a, a_x] = shares[program];
      for (const char* reference : {"reference", "fills"}) {
        if (std::string(program) == reference) continue;
        auto [ref, ref_x] = shares[reference];
        std::string n = std::string(program) + "_over_" + reference;
        state.counters[n] = a / ref;
        state.counters[std::string(program) + "_pair_over_" + reference + "_pair"] =
            (a + a_x) / (ref + ref_x);
      }
      if (shares.count("dosbox"))
        state.counters[std::string(program) + "_over_dosbox"] = a / shares["dosbox"].first;
    }
    if (shares.count("baseline")) {  // the change being measured, round by round
      auto [a, a_x] = shares["advert"];
      auto [b, b_x] = shares["baseline"];
      state.counters["advert_over_baseline"] = a / b;
      state.counters["advert_pair_over_baseline_pair"] = (a + a_x) / (b + b_x);
    }
  }
}
BENCHMARK(BM_AgainstReference)
    ->Args({960, 720})
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_AdvertWindowCpu)
    ->Args({960, 720})
    ->Args({640, 400})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_BaselineWindowCpu)
    ->Args({960, 720})
    ->Args({640, 400})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PairedWindowCpu)
    ->Args({960, 720})
    ->Args({640, 400})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
