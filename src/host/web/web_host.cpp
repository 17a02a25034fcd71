#include "host/web/web_host.h"

#include <dirent.h>
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/web/web_frame.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

// What the page provides (web/host.js, as Module.vorn).

// Sleeps `ms` milliseconds (below 0: until input), or until input comes:
// input cuts every sleep short, so that a Ctrl-C in a pause halts at once,
// and a wait that the input does not end sleeps again for the rest.
// `for_key` says the program waits for a key. A hidden tab sleeps until it
// is shown. Yields to the browser even for 0 ms.
EM_JS(void, web_page_sleep, (double ms, int for_key),
      { Asyncify.handleSleep(function(wakeUp) { Module.vorn.sleep(ms, for_key != 0, wakeUp); }); });
EM_JS(int, web_page_virtual, (), { return Module.vorn.virtualClock ? 1 : 0; });
// The scripted key bytes (?keys), at most `max`; returns how many.
EM_JS(int, web_page_script, (uint8_t * out, int max), {
  var keys = Module.vorn.scriptKeys.subarray(0, max);
  HEAPU8.set(keys, out);
  return keys.length;
});
// The frame at which the caller's key is due (?key-at), or -1.
EM_JS(double, web_page_key_at, (), { return Module.vorn.keyAt; });
EM_JS(void, web_page_attach, (const uint8_t* memory, const uint8_t* dac, const uint32_t* rgba),
      { Module.vorn.attach(memory, dac, rgba); });
// Input bytes typed since the last call, at most `max`; returns how many.
EM_JS(int, web_page_input, (uint8_t * out, int max), {
  var bytes = Module.vorn.takeInput(max);
  HEAPU8.set(bytes, out);
  return bytes.length;
});
EM_JS(void, web_page_write, (const char* bytes, int length),
      { Module.vorn.write(HEAPU8.slice(bytes, bytes + length)); });
EM_JS(void, web_page_frame, (double frames), { Module.vorn.frame(frames); });
EM_JS(void, web_page_ended, (int code, const char* message),
      { Module.vorn.ended(code, UTF8ToString(message)); });
EM_JS(void, web_page_file, (const char* name, const uint8_t* bytes, int length),
      { Module.vorn.file(UTF8ToString(name), HEAPU8.slice(bytes, bytes + length)); });

namespace {

// The frame as the canvas takes it; static, so the page can view it in place.
RgbaFrame g_rgba;

// The page's bytes are decoded as they come, and Ctrl-C halts when the
// decoder reads it (dropping a sequence it cuts into), where the terminal's
// intake halts on the byte as it arrives, before bytes it holds undecoded.
void TakeTyped(WebHost& h) {
  uint8_t bytes[256];
  std::vector<DosKey> decoded;
  for (int n; (n = web_page_input(bytes, sizeof bytes)) > 0;)
    for (int i = 0; i < n; ++i) KeyFeed(h.keys, bytes[i], MonotonicNs(), decoded);
  KeyTick(h.keys, MonotonicNs(), decoded);
  for (DosKey k : decoded) QueueKey(h.typed, k);
}

// Scripted keys first, then what was typed, as far as the ring has room.
void Deliver(Machine& m, WebHost& h) {
  DeliverDue(m, h.script);
  TakeTyped(h);
  MoveKeysToRing(m, h.typed);
}

// Milliseconds until `deadline_ns` or until the key decoder must resolve a
// sequence, whichever is first; -1 for neither. The deadline may have passed
// since the caller looked: then 0.
double SleepMs(Machine& m, WebHost& h, uint64_t deadline_ns) {
  uint64_t now = MonotonicNs();
  uint64_t until = UINT64_MAX;
  if (deadline_ns != UINT64_MAX) {
    uint64_t clock_now = ClockNow(m);
    until = deadline_ns > clock_now ? deadline_ns - clock_now : 0;
  }
  uint64_t key_deadline = KeyDeadline(h.keys);
  if (key_deadline != UINT64_MAX)
    until = std::min(until, key_deadline > now ? key_deadline - now : 0);
  return until == UINT64_MAX ? -1.0 : until / 1e6;
}

// After a wake far past the deadline the clock moves on by the excess, and
// the time of day with it.
void LimitBacklog(Machine& m, uint64_t deadline_ns) {
  uint64_t now = ClockNow(m);
  if (m.clock.is_virtual || deadline_ns == UINT64_MAX || now <= deadline_ns + kMaxBacklogNs) return;
  ClockSkip(m, now - deadline_ns);
}

}  // namespace

void WebHost::Flush(Machine& m) {
  if (view_kind != WebView::Terminal) return;
  std::string bytes;
  ViewUpdate(view, m, bytes);
  if (!bytes.empty()) web_page_write(bytes.data(), static_cast<int>(bytes.size()));
}

void WebHost::ShowFrame(Machine& m) {
  if (view_kind == WebView::Canvas) FrameToRgba(MemoryAt(m, kFrameBuffer), m.vga.dac_rgb, g_rgba);
  script.ShowFrame(m);  // counts the frame and delivers the keys due by it
  web_page_frame(static_cast<double>(script.frames_shown));
}

void WebHost::Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) {
  Deliver(m, *this);
  auto done = [&] { return ClockNow(m) >= deadline_ns || (wake_on_key && KeysInBuffer(m) > 0); };
  if (m.clock.is_virtual && !done() && deadline_ns != UINT64_MAX) ClockAdvanceTo(m, deadline_ns);
  if (done()) {
    if (YieldDue(m)) Sleep(0, false);
    Deliver(m, *this);
    return;
  }
  while (!done()) {
    Sleep(SleepMs(m, *this, deadline_ns), wake_on_key);
    LimitBacklog(m, deadline_ns);
    Deliver(m, *this);
  }
}

bool WebHost::YieldDue(const Machine& m) const {
  return !m.clock.is_virtual || MonotonicNs() - last_yield_ns >= kVirtualYieldNs;
}

void WebHost::Sleep(double ms, bool for_key) {
  web_page_sleep(ms, for_key);
  last_yield_ns = MonotonicNs();
}

namespace {

void Start(Machine& m, WebHost& host, WebView kind, std::string_view key_at_key) {
  MachineReset(m);
  host = WebHost{};
  host.view_kind = kind;
  host.view = ViewStart(TermCharset::Utf8, TermColours::TrueColour, kTextRows);
  if (web_page_virtual() != 0)
    ClockStartVirtual(m, 0);  // as on the headless host: time 0, midnight
  else
    ClockStartReal(m);
  uint8_t keys[4096];
  int n = web_page_script(keys, sizeof keys);
  ScriptKeys(host.script, std::string_view(reinterpret_cast<char*>(keys), n));
  double key_at = web_page_key_at();
  if (key_at >= 0) ScriptKeysAtFrame(host.script, key_at_key, static_cast<uint64_t>(key_at));
  g_rgba.valid = false;  // a new run's first frame is drawn whole
  web_page_attach(m.memory.data(), m.vga.dac[0].data(), g_rgba.pixels.data());
}

void EnterRunDirectory() {
  static int runs = 0;
  std::string dir = "/run" + std::to_string(++runs);
  mkdir(dir.c_str(), 0755);
  if (chdir(dir.c_str()) != 0) std::perror(dir.c_str());
}

void OfferFiles() {
  DIR* dir = opendir(".");
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    struct stat st;
    if (stat(e->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::ifstream in(e->d_name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    web_page_file(e->d_name, bytes.data(), static_cast<int>(bytes.size()));
  }
  closedir(dir);
}

}  // namespace

void WebRun(WebView kind, void (*program)(Machine&), std::string_view key_at_key) {
  // Static: the page keeps views of the machine's memory between runs.
  static Machine m;
  static WebHost host;
  EnterRunDirectory();
  Start(m, host, kind, key_at_key);
  int code = 0;
  std::string message;
  try {
    code = RunProgram(m, host, program);
  } catch (const std::exception& e) {
    code = 1;
    message = e.what();
  }
  host.Flush(m);
  OfferFiles();
  web_page_ended(code, message.c_str());
}
