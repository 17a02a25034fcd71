// The terminal host: text memory through terminal_render, keys through
// terminal_keys, raw mode, signals and waits here.
//
// Every way out goes through one place (Session's destructor): the final
// screen is drawn, the pen reset, the cursor shown on a fresh line below the
// screen, and the terminal's modes put back as they were found.
#include "host/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <string>

#include "host/signals.h"
#include "host/terminal_env.h"
#include "host/terminal_keys.h"
#include "host/terminal_render.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

// Keys decoded but not yet in the BIOS ring; past this many further keys are
// dropped, as a full BIOS buffer drops them, while input is still read so
// that Ctrl-C and a hang-up are seen.
constexpr size_t kMaxQueuedKeys = 4096;

// SIGWINCH asks for a repaint; the others end the run.
constexpr SignalUse kSignals[] = {
    {SIGINT, SignalAct::End},
    {SIGTERM, SignalAct::End},
    {SIGHUP, SignalAct::End},
    {SIGPIPE, SignalAct::Ignore},
    {SIGWINCH, SignalAct::Resize},
};

// Columns and rows when `fd` is a terminal that knows its size.
bool TerminalSize(int fd, int& columns, int& rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

struct TerminalHost : HostPort {
  int in = STDIN_FILENO;
  int out = STDOUT_FILENO;
  TerminalLink* link = nullptr;
  TermView view;
  KeyDecoder keys;
  std::deque<DosKey> queue;
  std::vector<DosKey> decoded;
  bool ending = false;  // the final screen goes out whatever signal comes

  void Flush(Machine& m) override;
  void Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) override;

  void Send(const std::string& bytes);
  void SendScreen(const std::string& bytes);
  void TakeDecoded();
  void Deliver(Machine& m);
  void Decode(std::string_view bytes);
  void ReadInput();
  void PollOnce(uint64_t timeout_ns);
};

// One write per update. The caller has gone when the output fails.
void TerminalHost::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(out, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (SignalEnding() && !ending) Halt(255);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{out, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      Halt(255);
    }
  }
}

void TerminalHost::SendScreen(const std::string& bytes) {
  if (!link) return Send(bytes);
  std::string wire;
  link->ToCaller(bytes, wire);
  Send(wire);
}

void TerminalHost::Flush(Machine& m) {
  if (SignalTaken(SignalAct::Resize)) {
    ViewInvalidate(view);
  }
  std::string bytes;
  ViewUpdate(view, m, bytes);
  if (!bytes.empty()) SendScreen(bytes);
}

void TerminalHost::TakeDecoded() {
  for (const DosKey& k : decoded) {
    if (k.kind == DosKey::Kind::Break) Halt(255);
    if (queue.size() < kMaxQueuedKeys) queue.push_back(k);
  }
  decoded.clear();
}

void TerminalHost::Deliver(Machine& m) {
  while (!queue.empty() && KeysInBuffer(m) < kKeyRingCapacity) {
    const DosKey& k = queue.front();
    if (k.kind == DosKey::Kind::Extended)
      PushExtendedKey(m, k.code);
    else
      PushKey(m, k.code);
    queue.pop_front();
  }
}

void TerminalHost::Decode(std::string_view bytes) {
  std::string keys_in, reply;
  if (link) {
    link->FromCaller(bytes, keys_in, reply);
    if (!reply.empty()) Send(reply);
    bytes = keys_in;
  }
  uint64_t now = MonotonicNs();
  for (char b : bytes) KeyFeed(keys, static_cast<uint8_t>(b), now, decoded);
  TakeDecoded();
}

// End of input, or an input that fails, means the caller has gone.
void TerminalHost::ReadInput() {
  char buffer[4096];
  ssize_t n = read(in, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) Halt(255);
  Decode(std::string_view(buffer, static_cast<size_t>(n)));
}

void TerminalHost::PollOnce(uint64_t timeout_ns) {
  uint64_t now = MonotonicNs();
  uint64_t key_deadline = KeyDeadline(keys);
  if (key_deadline != UINT64_MAX)
    timeout_ns = std::min(timeout_ns, key_deadline > now ? key_deadline - now : 0);
  pollfd fds[2] = {{SignalsWakeFd(), POLLIN, 0}, {in, POLLIN, 0}};
  timespec ts{static_cast<time_t>(timeout_ns / 1000000000ull), static_cast<long>(timeout_ns % 1000000000ull)};
  int ready = ppoll(fds, 2, timeout_ns == UINT64_MAX ? nullptr : &ts, nullptr);
  if (ready < 0 && errno != EINTR) Halt(255);
  if (ready > 0 && (fds[0].revents & POLLIN)) SignalsDrain();
  if (SignalEnding()) Halt(255);
  if (ready > 0 && fds[1].revents) {
    if (fds[1].revents & POLLNVAL) Halt(255);
    ReadInput();
  }
  KeyTick(keys, MonotonicNs(), decoded);
  TakeDecoded();
}

void TerminalHost::Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) {
  for (;;) {
    if (SignalEnding()) Halt(255);
    Deliver(m);
    if (wake_on_key && KeysInBuffer(m) > 0) return;
    uint64_t now = ClockNow(m);
    bool due = now >= deadline_ns;
    if (!due) Flush(m);  // whatever was drawn is seen before we sleep
    PollOnce(due ? 0 : deadline_ns == UINT64_MAX ? UINT64_MAX : deadline_ns - now);
    Deliver(m);
    if (due) return;
  }
}

// Raw mode and signal handlers for the length of a run; the destructor puts
// everything back and leaves the final screen for the shell.
struct Session {
  TerminalHost& host;
  Machine& machine;
  bool raw = false;
  termios saved{};

  Session(TerminalHost& h, Machine& m) : host(h), machine(m) {
    SignalsInstall(kSignals);
    if (isatty(host.in) && tcgetattr(host.in, &saved) == 0) {
      termios t = saved;
      t.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
      t.c_oflag &= ~OPOST;
      t.c_cflag |= CS8;
      t.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);  // Ctrl-C arrives as a byte
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
      raw = tcsetattr(host.in, TCSANOW, &t) == 0;
    }
  }

  ~Session() {
    host.ending = true;
    std::string bytes;
    ViewUpdate(host.view, machine, bytes);
    ViewFinish(host.view, machine, bytes);
    try {
      host.SendScreen(bytes);
    } catch (const HaltRequest&) {
      // The output has gone; there is nobody left to show the screen to.
    }
    if (raw) tcsetattr(host.in, TCSANOW, &saved);
    SignalsRestore();
  }
};

}  // namespace

std::string TerminalSizeLine(const char* program_name, int columns, int rows) {
  return std::string(program_name) + ": needs a terminal of at least " + std::to_string(kTextColumns) + "x" +
         std::to_string(kTextRows) + " characters; this one is " + std::to_string(columns) + "x" +
         std::to_string(rows);
}

int RunOnTerminal(const TerminalOptions& options, const std::function<void(Machine&)>& program) {
  int columns = kTextColumns, rows = kTextRows;
  if (!options.fixed_screen && TerminalSize(options.out_fd, columns, rows) &&
      (columns < kTextColumns || rows < kTextRows)) {
    std::fprintf(stderr, "%s\n", TerminalSizeLine(options.program_name, columns, rows).c_str());
    return 1;
  }
  TermCharset charset = ChooseCharset(options.charset);
  TermColours colours = ChooseColours(options.out_fd);
  if (options.fixed_screen) {
    charset = options.charset == TerminalOptions::Charset::Utf8 ? TermCharset::Utf8 : TermCharset::Cp437;
    colours = TermColours::Ansi16;
  }

  Machine m;
  // Without colours the program is told the truth: a monochrome adapter.
  MachineReset(m, colours == TermColours::Mono ? 0x07 : 0x03);
  ClockStartReal(m);
  TerminalHost host;
  host.in = options.in_fd;
  host.out = options.out_fd;
  host.link = options.link;
  host.view = ViewStart(charset, colours, rows);
  host.keys.cp437 = charset == TermCharset::Cp437;
  m.host = &host;

  int code = 0;
  {
    Session session(host, m);
    try {
      host.Decode(options.typed_ahead);
      program(m);
    } catch (const HaltRequest& h) {
      code = h.code;
    }
  }
  return code;
}
