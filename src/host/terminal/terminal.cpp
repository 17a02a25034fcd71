// The terminal host: text memory through terminal_render, keys through
// terminal_input, output through terminal_output; raw mode, the run's
// signals and the waits here.
//
// Every way out goes through one place (Session's destructor): the final
// screen is drawn, the pen reset, the cursor shown on a fresh line below the
// screen, and the terminal's modes put back as they were found. A stop
// (SIGTSTP) does the same on the way out and takes the terminal back after.
#include "host/terminal/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "host/common/signals.h"
#include "host/terminal/terminal_env.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_probe.h"
#include "host/terminal/terminal_render.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace {

constexpr SignalUse kSignals[] = {
    {SIGINT, SignalAct::End},     {SIGTERM, SignalAct::End},     {SIGHUP, SignalAct::End},
    {SIGPIPE, SignalAct::Ignore}, {SIGWINCH, SignalAct::Resize}, {SIGTSTP, SignalAct::Suspend},
    {SIGCONT, SignalAct::Resume},
};

// How long a terminal asked to grow may take to say it did.
constexpr uint64_t kGrowWaitNs = 500'000'000;
// How long the terminal may take to say where the character set probe left
// the cursor: a caller far away across the network included.
constexpr uint64_t kProbeWaitNs = 400'000'000;
// Keys typed during the probe that are kept for the program; past this the
// rest waits in the system's buffer.
constexpr size_t kProbeKeysMax = 4096;
// How long the final screen may take once the caller was found gone, so
// that the run ends within a second of the stall that found it.
constexpr uint64_t kLastWriteNs = 500'000'000;
// No terminal is this tall; a caller who says so (a telnet size of
// 65535 rows) is scrolled out as if it were this tall.
constexpr int kTallestTerminal = 1000;

int ScrollRows(int rows) { return std::clamp(rows, kTextRows, kTallestTerminal); }

// Columns and rows when `fd` is a terminal that knows its size.
bool TerminalSize(int fd, int& columns, int& rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

bool RoomForScreen(int columns, int rows) { return columns >= kTextColumns && rows >= kTextRows; }

constexpr std::string_view kWaitingWords = "; waiting (Ctrl-C ends)";

// The window-manipulation request of xterm and the terminals after it.
void AskForSize(int fd, int columns, int rows) {
  std::string ask = "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
  if (write(fd, ask.data(), ask.size()) < 0) {
  }  // a terminal that cannot be asked stays as it is
}

void Write(int fd, std::string_view bytes) {
  if (write(fd, bytes.data(), bytes.size()) < 0) {
  }  // a notice that cannot be shown changes nothing
}

// "vorn-ask needs a window of 80x25; this one is 80x24" and what comes
// after it, cut to fit the terminal's width.
std::string NeedsWindowLine(const char* program_name, int columns, int rows,
                            std::string_view after) {
  std::string line = std::string(program_name) + " needs a window of " +
                     std::to_string(kTextColumns) + "x" + std::to_string(kTextRows) +
                     "; this one is " + std::to_string(columns) + "x" + std::to_string(rows) +
                     std::string(after);
  line.resize(std::min<size_t>(line.size(), static_cast<size_t>(std::max(columns - 1, 0))));
  return line;
}

// Waits until the terminal reports a size with room for the screen (0), the
// deadline passes (1) or a signal ends the wait (255). With `program_name`,
// the line naming the size needed follows every size the terminal takes.
int WaitForRoom(int fd, int& columns, int& rows, uint64_t deadline, const char* program_name) {
  for (;;) {
    uint64_t now = MonotonicNs();
    if (now >= deadline) return 1;
    pollfd p{SignalsWakeFd(), POLLIN, 0};
    int ms = deadline == UINT64_MAX ? -1 : static_cast<int>((deadline - now + 999'999) / 1'000'000);
    if (poll(&p, 1, ms) < 0 && errno != EINTR) return 1;
    SignalsDrain();
    if (SignalEnding()) return 255;
    if (!SignalTaken(SignalAct::Resize) || !TerminalSize(fd, columns, rows)) continue;
    if (RoomForScreen(columns, rows)) return 0;
    if (program_name)
      Write(fd, "\r\x1b[K" + NeedsWindowLine(program_name, columns, rows, kWaitingWords));
  }
}

// A terminal smaller than the screen is asked to grow to it, never to
// shrink, and given half a second to report a size that is enough. One
// with a user at its keyboard (`interactive`) is then told the size needed
// and waited for as long as it takes. 0 when it grew, 1 when not (put back
// as it was), 255 when a signal ended the wait.
int Grow(int fd, int& columns, int& rows, bool interactive, const char* program_name) {
  constexpr SignalUse kUses[] = {{SIGWINCH, SignalAct::Resize},
                                 {SIGINT, SignalAct::End},
                                 {SIGTERM, SignalAct::End},
                                 {SIGHUP, SignalAct::End}};
  SignalsScope signals(kUses);
  const int old_columns = columns, old_rows = rows;
  AskForSize(fd, std::max(columns, kTextColumns), std::max(rows, kTextRows));
  int code = WaitForRoom(fd, columns, rows, MonotonicNs() + kGrowWaitNs, nullptr);
  if (code == 1 && interactive) {
    Write(fd, "\r\x1b[K" + NeedsWindowLine(program_name, columns, rows, kWaitingWords));
    code = WaitForRoom(fd, columns, rows, UINT64_MAX, program_name);
    Write(fd, code == 0 ? "\r\x1b[K" : "\r\n");
  }
  if (code != 0 && TerminalSize(fd, columns, rows) &&
      (columns != old_columns || rows != old_rows)) {
    AskForSize(fd, old_columns, old_rows);
    columns = old_columns;
    rows = old_rows;
  }
  return code;
}

struct TerminalHost : HostPort {
  int in = STDIN_FILENO;
  int screen_fd = STDOUT_FILENO;  // the caller's own descriptor, for its size
  TermOutput out;
  TerminalLink* link = nullptr;
  const char* program_name = "";
  bool sized = true;  // the terminal tells its size (not a door's fixed screen)
  int told_columns = kTextColumns, told_rows = kTextRows;  // the size a link last told
  TermView view;
  KeyIntake intake;
  bool too_small = false;   // a notice stands where the screen was
  bool resize_due = false;  // a new size waits for its repaint
  uint64_t resized_ns = 0;  // when the last repaint for a size was made
  const std::string* farewell = nullptr;
  bool raw = false;
  termios saved{};
  bool ending = false;  // the final screen goes out whatever signal comes

  void Flush(Machine& m) override;
  void Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) override;

  void Send(std::string_view bytes);
  void SendScreen(std::string_view bytes);
  void EnterRaw();
  void LeaveRaw();
  void TakeSignals(Machine& m);
  void Resized();
  void TakeResize();
  uint64_t ResizeWaitNs(uint64_t now) const;
  void Suspend(Machine& m);
  void Leave(Machine& m);
  void TakeToldSize();
  void Feed(Machine& m, std::string_view bytes);
  void ReadInput(Machine& m, size_t room);
  void PollOnce(Machine& m, uint64_t timeout_ns);
  bool AskCharset(TermCharset& charset, std::string& keys);
};

// The caller has gone when the output fails or stays full; once the run is
// ending there is nobody left to halt. What is still to be written (the final
// screen) waits no second stall.
void TerminalHost::Send(std::string_view bytes) {
  if (OutputWrite(out, bytes) == WriteResult::Done) return;
  out.give_up_ns = std::min(out.give_up_ns, MonotonicNs() + kLastWriteNs);
  if (!ending) Halt(255);
}

void TerminalHost::SendScreen(std::string_view bytes) {
  if (!link) return Send(bytes);
  std::string wire;
  link->ToCaller(bytes, wire);
  Send(wire);
}

void TerminalHost::EnterRaw() {
  if (!raw) return;
  termios t = saved;
  t.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  t.c_oflag &= ~OPOST;
  t.c_cflag |= CS8;
  t.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);  // Ctrl-C arrives as a byte
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(in, TCSANOW, &t);
}

void TerminalHost::LeaveRaw() {
  if (raw) tcsetattr(in, TCSANOW, &saved);
}

// Below the screen's size a one-line notice stands in for the screen; keys
// are still read, and the program runs on. Back at size, everything is
// painted again.
void TerminalHost::Resized() {
  int columns = told_columns, rows = told_rows;
  if (sized) TerminalSize(screen_fd, columns, rows);
  view.terminal_rows = ScrollRows(rows);
  if (RoomForScreen(columns, rows)) {
    too_small = false;
    ViewInvalidate(view);
    return;
  }
  too_small = true;
  SendScreen("\x1b[0m\x1b[H\x1b[2J" + NeedsWindowLine(program_name, columns, rows, ""));
}

// Sizes told faster than frames are shown get one repaint a frame, for the
// last of them.
void TerminalHost::TakeResize() {
  if (!resize_due || ResizeWaitNs(MonotonicNs()) > 0) return;
  resize_due = false;
  resized_ns = MonotonicNs();
  Resized();
}

// How long until a size waiting for its repaint may have it; UINT64_MAX
// when none waits.
uint64_t TerminalHost::ResizeWaitNs(uint64_t now) const {
  if (!resize_due) return UINT64_MAX;
  uint64_t since = now - resized_ns;
  return since >= kRefreshPeriodNs ? 0 : kRefreshPeriodNs - since;
}

// What the terminal needs to be the shell's again: the final screen (or,
// while the notice stands, a fresh line), the pen reset, the cursor shown.
void TerminalHost::Leave(Machine& m) {
  std::string bytes;
  if (too_small) {
    bytes = "\x1b[0m\r\n\x1b[?25h";
  } else {
    ViewUpdate(view, m, bytes);
    ViewFinish(view, m, bytes);
  }
  if (farewell && !farewell->empty()) bytes += *farewell + "\r\n";
  SendScreen(bytes);
  LeaveRaw();
}

// Returns once continued; TakeSignals takes the terminal back.
void TerminalHost::Suspend(Machine& m) {
  Leave(m);
  SignalStop();
}

// A stop, the continue and a change of size that came with them take the
// terminal back and repaint once.
void TerminalHost::TakeSignals(Machine& m) {
  bool stopped = SignalTaken(SignalAct::Suspend);
  if (stopped) Suspend(m);
  // Continued after any stop: the shell may have set its own modes.
  bool resumed = SignalTaken(SignalAct::Resume) || stopped;
  bool resized = SignalTaken(SignalAct::Resize);
  if (resumed) EnterRaw();
  if (resumed || resized)
    resize_due = true;  // the window may have changed meanwhile; repaints in any case
  TakeResize();
}

void TerminalHost::Flush(Machine& m) {
  TakeSignals(m);
  if (too_small) return;
  std::string bytes;
  ViewUpdate(view, m, bytes);
  if (!bytes.empty()) SendScreen(bytes);
}

// A size the caller tells (telnet's NAWS) is a SIGWINCH of its own.
void TerminalHost::TakeToldSize() {
  int columns = told_columns, rows = told_rows;
  if (link->NewWindowSize(columns, rows) && (columns != told_columns || rows != told_rows)) {
    told_columns = columns;
    told_rows = rows;
    resize_due = true;
  }
}

// Bytes from the caller, through the link when there is one.
void TerminalHost::Feed(Machine& m, std::string_view bytes) {
  std::string keys, reply;
  if (link) {
    link->FromCaller(bytes, keys, reply);
    if (!reply.empty()) Send(reply);
    bytes = keys;
    TakeToldSize();
  }
  IntakeFeed(intake, m, bytes, MonotonicNs());
}

// Input is read as it comes, so that a Ctrl-C is seen behind any number of
// keys; past what the intake holds it waits in the system's buffer. End of
// input, or an input that fails, means the caller has gone, once what came
// before is read.
void TerminalHost::ReadInput(Machine& m, size_t room) {
  char buffer[4096];
  ssize_t n = read(in, buffer, std::min(room, sizeof buffer));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) return IntakeEnd(intake, m);
  Feed(m, std::string_view(buffer, static_cast<size_t>(n)));
}

void TerminalHost::PollOnce(Machine& m, uint64_t timeout_ns) {
  size_t room = IntakeRoom(intake);
  uint64_t now = MonotonicNs();
  uint64_t key_deadline = IntakeDeadline(intake);
  if (key_deadline != UINT64_MAX)
    timeout_ns = std::min(timeout_ns, key_deadline > now ? key_deadline - now : 0);
  timeout_ns = std::min(timeout_ns, ResizeWaitNs(now));
  if (SignalsPending()) timeout_ns = 0;
  pollfd fds[2] = {{SignalsWakeFd(), POLLIN, 0}, {room > 0 ? in : -1, POLLIN, 0}};
  timespec ts{static_cast<time_t>(timeout_ns / 1000000000ull),
              static_cast<long>(timeout_ns % 1000000000ull)};
  int ready = ppoll(fds, 2, timeout_ns == UINT64_MAX ? nullptr : &ts, nullptr);
  if (ready < 0 && errno != EINTR) Halt(255);
  if (ready > 0 && (fds[0].revents & POLLIN)) SignalsDrain();
  if (SignalEnding()) Halt(255);
  if (ready > 0 && (fds[1].revents & POLLNVAL)) IntakeEnd(intake, m);
  if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput(m, room);
  IntakeTick(intake, m, MonotonicNs());
}

void TerminalHost::Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) {
  for (;;) {
    if (SignalEnding()) Halt(255);
    IntakeTick(intake, m, MonotonicNs());
    if (wake_on_key && KeysInBuffer(m) > 0) return;
    if (wake_on_key && IntakeExhausted(intake, m)) Halt(255);
    uint64_t now = ClockNow(m);
    bool due = now >= deadline_ns;
    if (due)
      TakeSignals(m);
    else
      Flush(m);  // whatever was drawn is seen before we sleep
    PollOnce(m, due ? 0 : deadline_ns == UINT64_MAX ? UINT64_MAX : deadline_ns - now);
    if (due) return;
  }
}

// The probe (see terminal_probe.h), in raw mode before anything is drawn.
// Keys that were waiting already go first, so that fewer of them can be
// taken for the answer. What the caller typed goes to `keys`, in order.
// True when the answer told the character set.
bool TerminalHost::AskCharset(TermCharset& charset, std::string& keys) {
  ProbeReader reader;
  auto take = [&](std::string_view bytes) {
    std::string data = std::string(bytes), reply;
    if (link) {
      data.clear();
      link->FromCaller(bytes, data, reply);
      if (!reply.empty()) Send(reply);
    }
    ProbeRead(reader, data, keys);
  };
  bool asked = false;
  uint64_t deadline = 0;
  for (uint64_t now = MonotonicNs(); !reader.answered && keys.size() < kProbeKeysMax;
       now = MonotonicNs()) {
    pollfd fds[2] = {{SignalsWakeFd(), POLLIN, 0}, {in, POLLIN, 0}};
    int ms =
        asked ? static_cast<int>((deadline - std::min(now, deadline) + 999'999) / 1'000'000) : 0;
    int ready = poll(fds, 2, ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (fds[0].revents & POLLIN)) SignalsDrain();
    if (SignalEnding()) Halt(255);
    if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[512];
      ssize_t n = read(in, buffer, std::min(sizeof buffer, kProbeKeysMax - keys.size()));
      if (n > 0) take(std::string_view(buffer, static_cast<size_t>(n)));
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;  // the intake sees the end
      continue;
    }
    if (ready < 0) continue;
    if (asked && now >= deadline) break;
    if (!asked) {
      SendScreen(ProbeQuestion());
      asked = true;
      deadline = MonotonicNs() + kProbeWaitNs;
    }
  }
  ProbeEnd(reader, keys);
  if (asked) SendScreen(ProbeErase());
  return reader.answered && ProbeCharset(reader.column, charset);
}

// Raw mode, the output and the signal handlers for the length of a run; the
// destructor puts everything back and leaves the final screen for the shell.
struct Session {
  TerminalHost& host;
  Machine& machine;

  Session(TerminalHost& h, Machine& m) : host(h), machine(m) {
    SignalsInstall(kSignals);
    uint64_t stall_ns = host.out.stall_ns;
    host.out = OutputOpen(host.out.fd);
    host.out.stall_ns = stall_ns;
    host.raw = isatty(host.in) && tcgetattr(host.in, &host.saved) == 0;
    host.EnterRaw();
  }

  // Once ending, a write that fails halts nothing: Leave always gets to
  // put the modes back.
  ~Session() {
    host.ending = true;
    host.Leave(machine);
    OutputClose(host.out);
    SignalsRestore();
  }
};

}  // namespace

std::string TerminalSizeLine(const char* program_name, int columns, int rows) {
  return std::string(program_name) + ": needs a terminal of at least " +
         std::to_string(kTextColumns) + "x" + std::to_string(kTextRows) +
         " characters; this one is " + std::to_string(columns) + "x" + std::to_string(rows);
}

namespace {

// Whether to ask the terminal its character set: only where nobody said,
// and only where the answer comes back to us (not keys from a file).
bool ShouldProbe(const TerminalOptions& options) {
  return options.charset == TerminalOptions::Charset::Auto &&
         (options.fixed_screen || (isatty(options.in_fd) && isatty(options.out_fd)));
}

// The terminal's size before anything is drawn: a terminal too small is
// asked to grow (and a user at it waited for). -1 when the run can go on.
int CheckSize(const TerminalOptions& options, int& columns, int& rows) {
  if (options.fixed_screen || !TerminalSize(options.out_fd, columns, rows) ||
      RoomForScreen(columns, rows))
    return -1;
  bool interactive = isatty(options.in_fd) && isatty(options.out_fd);
  int code = Grow(options.out_fd, columns, rows, interactive, options.program_name);
  if (code == 1)
    std::fprintf(stderr, "%s\n", TerminalSizeLine(options.program_name, columns, rows).c_str());
  return code == 0 ? -1 : code;
}

// A terminal that cannot move its cursor cannot show the screen at all.
int CheckAddressing(const TerminalOptions& options) {
  if (options.fixed_screen || !isatty(options.out_fd) || TerminalMovesCursor(options.out_fd))
    return -1;
  std::fprintf(
      stderr,
      "%s: this terminal (TERM=%s) cannot move its cursor; set TERM to the terminal's type\n",
      options.program_name, TerminalType());
  return 1;
}

// The character set the probe found, or the rule without one: the locale
// for a terminal of our own, CP437 for a door's caller.
void SettleCharset(TerminalHost& host, const TerminalOptions& options, TermColours colours,
                   int rows, std::string& keys) {
  TermCharset charset = ChooseCharset(options.charset);
  if (options.fixed_screen)
    charset =
        options.charset == TerminalOptions::Charset::Utf8 ? TermCharset::Utf8 : TermCharset::Cp437;
  if (ShouldProbe(options)) host.AskCharset(charset, keys);
  host.view = ViewStart(charset, colours, ScrollRows(rows));
  host.intake.decoder.cp437 = charset == TermCharset::Cp437;
  // A size the caller told meanwhile, as Feed takes it.
  if (host.link) host.TakeToldSize();
}

}  // namespace

int RunOnTerminal(const TerminalOptions& options, const std::function<void(Machine&)>& program) {
  int columns = kTextColumns, rows = kTextRows;
  if (int code = CheckAddressing(options); code >= 0) return code;
  if (int code = CheckSize(options, columns, rows); code >= 0) return code;
  TermColours colours = options.fixed_screen ? TermColours::Ansi16 : ChooseColours(options.out_fd);

  Machine m;
  // Without colours the program is told the truth: a monochrome adapter.
  MachineReset(m, colours == TermColours::Mono ? 0x07 : 0x03);
  ClockStartReal(m);
  TerminalHost host;
  host.in = options.in_fd;
  host.screen_fd = options.out_fd;
  host.out.fd = options.out_fd;
  host.link = options.link;
  host.program_name = options.program_name;
  host.farewell = options.farewell;
  host.out.stall_ns = options.output_stall_ns;
  host.sized = !options.fixed_screen;
  host.view = ViewStart(TermCharset::Cp437, colours, ScrollRows(rows));

  Session session(host, m);
  return RunProgram(m, host, [&](Machine& run) {
    std::string keys = options.typed_ahead;
    SettleCharset(host, options, colours, rows, keys);
    IntakeFeed(host.intake, run, keys, MonotonicNs());
    program(run);
  });
}
