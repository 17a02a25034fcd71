// Bytes the terminal receives for one typed character, for each kind of
// input field: InputField on the real terminal host, run in a pseudo-
// terminal. The program re-runs itself as the field ("--field KIND").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "e2e/pty_session.h"
#include "host/terminal/terminal.h"
#include "platform/console.h"
#include "request/vorn_ask.h"
#include "screen/screen_services.h"
#include "widgets/input_field.h"

namespace {

struct FieldKind {
  const char* name;
  int16_t cycle, spinner, style;
};

// The interview's settings: a plain field, the alias's gradient, the board
// fields' spinner.
constexpr FieldKind kKinds[] = {{"plain", 0, 0, 0}, {"gradient", 1, 0, 0}, {"spinner", 0, 1, 2}};
constexpr int kColumn = 13, kRow = 12, kWidth = 40;
constexpr size_t kBudget = 48;

int RunField(const FieldKind& kind) {
  return RunOnTerminal(TerminalOptions{}, [&](Machine& m) {
    VornAsk s(m);
    ScreenStartup(s.screen);
    ClrScr(m);
    InputField(s.screen, 9, 0, kind.cycle, kind.spinner, kind.style, kColumn, kRow, kWidth, 250, 33,
               0);
    Halt(0);
  });
}

std::string SelfPath() {
  char path[4096] = {};
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

void BytesPerTypedCharacter(benchmark::State& state, const FieldKind& kind) {
  PtySession s;
  PtyOptions o;
  o.binary = SelfPath();
  o.args = {"--field", kind.name};
  o.cwd = "/";
  if (!PtyStart(s, o) || !PtyWaitForTextAt(s, kRow, kColumn + 1, "·")) {
    state.SkipWithError("the field never came up");
    return;
  }
  PtySettle(s, 200, 2000);
  size_t total = 0, worst = 0, typed = 0;
  std::string text;
  for (auto _ : state) {
    // Type just after a spinner frame, so that the next frame is a whole
    // pause away and not counted as the key's.
    if (kind.spinner) PtyPump(s, 1000);
    char key = static_cast<char>('a' + typed % 26);
    text.push_back(key);
    size_t before = s.transcript.size();
    PtySend(s, std::string(1, key));
    if (!PtyWaitForTextAt(s, kRow, kColumn, text, 5000)) {
      state.SkipWithError("the typed character was never shown");
      return;
    }
    PtySettle(s, 40, 1000);
    size_t bytes = s.transcript.size() - before;
    total += bytes;
    worst = std::max(worst, bytes);
    ++typed;
  }
  state.counters["bytes_per_char"] = static_cast<double>(total) / static_cast<double>(typed);
  state.counters["max_bytes"] = static_cast<double>(worst);
  if (worst > kBudget)
    state.SkipWithError(("a typed character cost " + std::to_string(worst) + " bytes").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--field") == 0) {
    for (const FieldKind& kind : kKinds)
      if (std::strcmp(argv[2], kind.name) == 0) return RunField(kind);
    return 2;
  }
  for (const FieldKind& kind : kKinds)
    benchmark::RegisterBenchmark((std::string("BytesPerTypedCharacter/") + kind.name).c_str(),
                                 BytesPerTypedCharacter, kind)
        ->Iterations(30)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
