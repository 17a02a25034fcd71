// The sixel terminal host. At a displayed frame it only takes the changes;
// when the program next waits, the changes go out as one sixel image,
// unless the bytes of the last one are still on their way: then the frame
// is dropped and its changes go with the next one. Machine time never waits
// for the terminal, so a slow caller sees fewer frames, each one whole, and
// what is held is at most one frame's bytes.
#include "host/sixel/sixel_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "host/common/signals.h"
#include "host/frames/frame_pacing.h"
#include "host/sixel/sixel_probe.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_output.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

constexpr SignalUse kSignals[] = {{SIGINT, SignalAct::End},
                                  {SIGTERM, SignalAct::End},
                                  {SIGHUP, SignalAct::End},
                                  {SIGPIPE, SignalAct::Ignore},
                                  {SIGWINCH, SignalAct::Resize}};

// How long a terminal may take to answer the questions; a caller across a
// network may be slow.
constexpr uint64_t kProbeWaitNs = 2'000'000'000;
// Where the terminal does not tell.
constexpr int kDefaultCellWidth = 10, kDefaultCellHeight = 20;
constexpr int kDefaultColumns = 80, kDefaultRows = 24;
// Sizes past these are no terminal's.
constexpr int kLargestCell = 512;
constexpr int kLargestGrid = 4096;
// How long the last bytes may wait for a caller who does not read.
constexpr uint64_t kLastBytesWaitNs = 5'000'000'000;
// A socket's send buffer while the pictures go out: what the kernel holds
// for a slow caller is as late as it is, and frames are dropped only once
// it is full.
constexpr int kSocketBuffer = 64 * 1024;

constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[0;40m\x1b[2J";
// The string terminator first: it ends an image cut short.
constexpr char kLeave[] = "\x1b\\\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";

constexpr SixelScale kScales[] = {{5, 6}, {4, 5}, {3, 4}, {2, 2}, {1, 1}};

bool InRange(int v, int most) { return v > 0 && v <= most; }

struct Grid {
  int columns = kDefaultColumns, rows = kDefaultRows;
  int pixels_w = 0, pixels_h = 0;  // the kernel's idea, 0 unknown
};

bool TtySize(int fd, Grid& g) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  g.columns = ws.ws_col;
  g.rows = ws.ws_row;
  g.pixels_w = ws.ws_xpixel;
  g.pixels_h = ws.ws_ypixel;
  return true;
}

// A cell's size: as the terminal answered, else the text area over the
// grid, else the default.
void CellSize(const SixelProbe& p, const Grid& g, int& w, int& h) {
  w = kDefaultCellWidth;
  h = kDefaultCellHeight;
  if (InRange(p.cell_w, kLargestCell) && InRange(p.cell_h, kLargestCell)) {
    w = p.cell_w;
    h = p.cell_h;
    return;
  }
  int area_w = p.area_w ? p.area_w : g.pixels_w, area_h = p.area_h ? p.area_h : g.pixels_h;
  if (InRange(area_w / g.columns, kLargestCell) && InRange(area_h / g.rows, kLargestCell)) {
    w = area_w / g.columns;
    h = area_h / g.rows;
  }
}

struct SixelHost : HostPort {
  const TerminalOptions* options = nullptr;
  TermOutput out;
  KeyIntake intake;
  SixelView view;
  SixelDac dac{};            // as the last displayed frame had it
  bool owed = false;         // changes not sent yet
  bool fits = true;          // the picture fits the terminal as it is now
  std::string pending;       // the image under way to the terminal
  size_t sent = 0;           // of pending
  size_t behind = 0;         // bytes queued behind the image under way
  uint64_t progress_ns = 0;  // when the terminal last took bytes
  int cell_w = kDefaultCellWidth, cell_h = kDefaultCellHeight;
  Grid grid;

  void ShowFrame(Machine& m) override {
    SixelViewTake(view, MemoryAt(m, kFrameBuffer));
    dac = m.vga.dac;
    owed = true;
  }
  void Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) override;

  bool Busy() const { return sent < pending.size(); }
  void Queue(std::string_view bytes, bool wire = false);
  void WriteSome();
  void Present();
  void Place();
  void Poll(Machine& m, uint64_t timeout_ns);
  void Read(Machine& m);
};

// Bytes for the terminal behind what is under way; `wire`: already in the
// connection's form.
void SixelHost::Queue(std::string_view bytes, bool wire) {
  const bool queued_behind = Busy();
  if (!queued_behind) {
    pending.clear();
    sent = 0;
    behind = 0;
    progress_ns = MonotonicNs();
  }
  const size_t before = pending.size();
  if (options->link && !wire)
    options->link->ToCaller(bytes, pending);
  else
    pending.append(bytes);
  if (queued_behind) behind += pending.size() - before;
  WriteSome();
}

// As much as the terminal takes now. A failure, or no room for the stall
// time, is a caller who has gone.
void SixelHost::WriteSome() {
  while (Busy()) {
    std::string_view rest(pending.data() + sent, pending.size() - sent);
    ssize_t n = out.socket ? send(out.fd, rest.data(), rest.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                           : write(out.fd, rest.data(), rest.size());
    if (n > 0) {
      sent += size_t(n);
      progress_ns = MonotonicNs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Halt(255);
    if (MonotonicNs() - progress_ns >= out.stall_ns) Halt(255);
    return;
  }
}

void SixelHost::Present() {
  owed = false;
  if (!fits) return;
  std::string image;
  SixelViewDraw(view, view.kept.data(), dac, image);
  if (!image.empty()) Queue(image);
}

// The picture's place for the terminal's size now; drawn whole next.
void SixelHost::Place() {
  SixelPlacement at;
  fits = SixelPlace(grid.columns, grid.rows, cell_w, cell_h, at);
  std::string clear = "\x1b[0;40m\x1b[2J";
  if (!fits) {
    // Wrapped by the terminal where it is narrower than the line.
    clear +=
        "\x1b[H" + SixelSizeLine(options->program_name, grid.columns, grid.rows, cell_w, cell_h);
  }
  if (Busy()) clear = "\x1b\\" + clear;  // whatever of an image was under way ends here
  Queue(clear);
  SixelViewStart(view, at);
  owed = true;
}

void SixelHost::Read(Machine& m) {
  char buffer[4096];
  size_t room = IntakeRoom(intake);
  if (room == 0) return;
  ssize_t n = read(options->in_fd, buffer, std::min(room, sizeof buffer));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) Halt(255);  // a hang-up ends the run at once
  std::string_view bytes(buffer, size_t(n));
  std::string keys, reply;
  if (options->link) {
    options->link->FromCaller(bytes, keys, reply);
    if (!reply.empty()) Queue(reply, true);
    bytes = keys;
    int columns = grid.columns, rows = grid.rows;
    if (options->link->NewWindowSize(columns, rows) &&
        (columns != grid.columns || rows != grid.rows) && InRange(columns, kLargestGrid) &&
        InRange(rows, kLargestGrid)) {
      grid.columns = columns;
      grid.rows = rows;
      Place();
    }
  }
  IntakeFeed(intake, m, bytes, MonotonicNs());
}

// One wait in the kernel for input, room for output, a signal, or time.
void SixelHost::Poll(Machine& m, uint64_t timeout_ns) {
  uint64_t key_deadline = IntakeDeadline(intake), now = MonotonicNs();
  if (key_deadline != UINT64_MAX)
    timeout_ns = std::min(timeout_ns, key_deadline > now ? key_deadline - now : 0);
  if (Busy()) timeout_ns = std::min(timeout_ns, uint64_t(kLongestSleepNs));
  if (SignalsPending()) timeout_ns = 0;
  // A caller who does not read is not read either once its answers (telnet
  // replies, repaints for its sizes) pile up behind the picture.
  bool take_input = IntakeRoom(intake) > 0 && behind < kHeldBytes;
  pollfd fds[3] = {{SignalsWakeFd(), POLLIN, 0},
                   {take_input ? options->in_fd : -1, POLLIN, 0},
                   {Busy() ? out.fd : -1, POLLOUT, 0}};
  timespec ts{time_t(timeout_ns / 1'000'000'000), long(timeout_ns % 1'000'000'000)};
  int ready = ppoll(fds, 3, &ts, nullptr);
  if (ready < 0 && errno != EINTR) Halt(255);
  if (ready > 0 && (fds[0].revents & POLLIN)) SignalsDrain();
  if (SignalEnding()) Halt(255);
  if (SignalTaken(SignalAct::Resize) && !options->fixed_screen && TtySize(options->out_fd, grid))
    Place();
  if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) Read(m);
  if (ready > 0 && (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL))) Halt(255);
  WriteSome();
  IntakeTick(intake, m, MonotonicNs());
}

// Paced as the window is: the picture goes out when the program waits, then
// one sleep in the kernel to the deadline, watching the terminal meanwhile.
void SixelHost::Wait(Machine& m, uint64_t deadline_ns, bool wake_on_key) {
  for (;;) {
    if (SignalEnding()) Halt(255);
    IntakeTick(intake, m, MonotonicNs());
    if (wake_on_key && KeysInBuffer(m) > 0) return;
    uint64_t now = ClockNow(m);
    WaitStep step = NextWaitStep(now, deadline_ns, owed && !Busy(), wake_on_key);
    if (step.kind == WaitStep::Kind::Done) return Poll(m, 0);
    if (step.kind == WaitStep::Kind::Present) {
      Present();
      continue;
    }
    uint64_t left = deadline_ns - now;
    Poll(m, step.kind == WaitStep::Kind::Sleep ? left : std::min(left, uint64_t(kLongestSleepNs)));
  }
}

// Writes `bytes` whole, waiting a little for a slow caller; for the probe
// and the way out, where nothing else is under way.
bool WriteAll(const TerminalOptions& t, std::string_view bytes, uint64_t stall_ns) {
  std::string wire;
  if (t.link) {
    t.link->ToCaller(bytes, wire);
    bytes = wire;
  }
  TermOutput out = OutputOpen(t.out_fd);
  out.stall_ns = stall_ns;
  bool done = OutputWrite(out, bytes) == WriteResult::Done;
  OutputClose(out);
  return done;
}

// Asks the terminal and reads its answers until device attributes come or
// the wait ends. False when the caller went or a signal ended the wait.
bool Probe(TerminalOptions& t, SixelProbe& probe) {
  if (!WriteAll(t, kSixelQuestions, kProbeWaitNs)) return false;
  uint64_t deadline = MonotonicNs() + kProbeWaitNs;
  for (uint64_t now = MonotonicNs(); !probe.answered && now < deadline; now = MonotonicNs()) {
    pollfd fds[2] = {{t.in_fd, POLLIN, 0}, {SignalsWakeFd(), POLLIN, 0}};
    int ms = int((deadline - now + 999'999) / 1'000'000);
    int ready = poll(fds, 2, ms);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (fds[1].revents & POLLIN)) SignalsDrain();
    if (SignalEnding()) return false;
    if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[512];
    ssize_t n = read(t.in_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    std::string_view bytes(buffer, size_t(n));
    std::string keys, reply;
    if (t.link) {
      t.link->FromCaller(bytes, keys, reply);
      if (!reply.empty() && !WriteAll(t, reply, kProbeWaitNs)) return false;
      bytes = keys;
    }
    ProbeFeed(probe, bytes);
  }
  t.typed_ahead += probe.keys;
  return true;
}

// One line for the user: on stderr, and to the caller too where the
// terminal is not stderr's (a door's socket).
int Refuse(const TerminalOptions& t, const std::string& line) {
  if (!SameFile(STDERR_FILENO, t.out_fd)) WriteAll(t, line + "\r\n", kLastBytesWaitNs);
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

// Raw mode, or a smaller send buffer on a socket, for the length of a run,
// put back on every way out.
struct Session {
  const TerminalOptions& options;
  SixelHost& host;
  termios saved{};
  bool raw = false;
  int saved_buffer = 0;  // a socket's send buffer as found, 0 for none

  Session(const TerminalOptions& t, SixelHost& h) : options(t), host(h) {
    socklen_t length = sizeof saved_buffer;
    if (getsockopt(t.out_fd, SOL_SOCKET, SO_SNDBUF, &saved_buffer, &length) != 0) saved_buffer = 0;
    if (saved_buffer > kSocketBuffer)
      setsockopt(t.out_fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    raw = isatty(t.in_fd) && tcgetattr(t.in_fd, &saved) == 0;
    if (!raw) return;
    termios r = saved;
    r.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    r.c_oflag &= ~OPOST;
    r.c_cflag |= CS8;
    r.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);  // Ctrl-C arrives as a byte
    r.c_cc[VMIN] = 1;
    r.c_cc[VTIME] = 0;
    tcsetattr(t.in_fd, TCSANOW, &r);
  }
  void Leave() {
    if (raw) tcsetattr(options.in_fd, TCSANOW, &saved);
    raw = false;
    // The kernel reports double what was set; half of it is the setting.
    int buffer = saved_buffer / 2;
    if (buffer > kSocketBuffer / 2)
      setsockopt(options.out_fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    saved_buffer = 0;
  }
  ~Session() { Leave(); }
};

}  // namespace

bool SixelFit(int width, int height, SixelScale& scale) {
  for (SixelScale s : kScales)
    if (SixelWidth(s) <= width && SixelHeight(s) <= height) {
      scale = s;
      return true;
    }
  return false;
}

bool SixelPlace(int columns, int rows, int cell_w, int cell_h, SixelPlacement& at) {
  at.cell_w = cell_w;
  at.cell_h = cell_h;
  if (!SixelFit(columns * cell_w, (rows - 1) * cell_h, at.scale)) {
    at.scale = {1, 1};
    at.row = at.column = 1;
    return false;
  }
  int across = (SixelWidth(at.scale) + cell_w - 1) / cell_w;
  int down = (SixelHeight(at.scale) + cell_h - 1) / cell_h;
  at.column = 1 + (columns - across) / 2;
  at.row = 1 + (rows - 1 - down) / 2;
  return true;
}

std::string SixelSizeLine(const char* program_name, int columns, int rows, int cell_w, int cell_h) {
  int need_columns = (kScreenWidth + cell_w - 1) / cell_w;
  int need_rows = (kScreenHeight + cell_h - 1) / cell_h + 1;
  return std::string(program_name) + ": the picture needs a terminal of at least " +
         std::to_string(need_columns) + "x" + std::to_string(need_rows) +
         " characters; this one is " + std::to_string(columns) + "x" + std::to_string(rows);
}

int RunOnSixelTerminal(const TerminalOptions& given, const std::function<void(Machine&)>& program) {
  // Machine time loses whatever a sleep overshoots (see the window host).
  prctl(PR_SET_TIMERSLACK, 1UL);
  TerminalOptions options = given;
  SignalsScope signals{kSignals};
  SixelHost host;
  host.options = &options;
  int code = 0;
  {
    Session session(options, host);
    SixelProbe probe;
    if (!Probe(options, probe)) return 255;
    if (!probe.sixel) {
      session.Leave();
      return Refuse(options, std::string(options.program_name) + kNoSixelLine);
    }
    if (probe.registers > 0 && probe.registers < 256) {
      session.Leave();
      return Refuse(options, std::string(options.program_name) + ": this terminal has " +
                                 std::to_string(probe.registers) +
                                 " colour registers; the picture needs 256");
    }
    if (options.fixed_screen || !TtySize(options.out_fd, host.grid)) host.grid = Grid{};
    // A door's caller: the size told before the run, and any told since.
    if (options.link) {
      int columns = 0, rows = 0;
      bool told = options.link->WindowSize(columns, rows);
      told = options.link->NewWindowSize(columns, rows) || told;
      if (told && InRange(columns, kLargestGrid) && InRange(rows, kLargestGrid))
        host.grid.columns = columns, host.grid.rows = rows;
    }
    CellSize(probe, host.grid, host.cell_w, host.cell_h);
    SixelPlacement at;
    if (!SixelPlace(host.grid.columns, host.grid.rows, host.cell_w, host.cell_h, at)) {
      session.Leave();
      return Refuse(options, SixelSizeLine(options.program_name, host.grid.columns, host.grid.rows,
                                           host.cell_w, host.cell_h));
    }

    Machine m;
    MachineReset(m);
    ClockStartReal(m);
    host.out = OutputOpen(options.out_fd);
    // Any key ends the intro: every byte above 127 is one, whatever the
    // terminal's character set.
    host.intake.decoder.cp437 = true;
    host.view.cells_whole = probe.cells_whole;
    host.Queue(kEnter);
    host.Place();
    code = RunProgram(m, host, [&](Machine& run) {
      IntakeFeed(host.intake, run, options.typed_ahead, MonotonicNs());
      program(run);
    });
    // What is under way is cut short; the screen is the shell's again.
    OutputClose(host.out);
    std::string leave = kLeave;
    // A door's limit says goodbye on the shell's screen, below what was there.
    if (options.farewell && !options.farewell->empty()) leave += *options.farewell + "\r\n";
    if (options.link) {
      std::string wire;
      options.link->ToCaller(leave, wire);
      leave = wire;
    }
    TerminalOptions plain = options;
    plain.link = nullptr;  // already in the connection's form
    WriteAll(plain, leave, kLastBytesWaitNs);
  }
  return code;
}
