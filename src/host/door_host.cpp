#include "host/door_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "host/door_dropfile.h"
#include "host/telnet.h"
#include "host/terminal_output.h"
#include "platform/clock.h"

namespace {

constexpr char kNeedsAnsiLine[] = "This door needs an ANSI terminal.";
// How long a caller's telnet client may take to tell its window size.
constexpr int kSizeWaitMs = 1000;
// How long a last line may wait for a caller who does not read.
constexpr int kLastLineWaitMs = 1000;

bool IsSocket(long fd) {
  struct stat st{};
  return fd >= 0 && fd <= INT_MAX && fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SameFile(int a, int b) {
  struct stat sa{}, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The caller's side of telnet: keys out of the stream, answers to its
// requests, and the window size it tells.
struct TelnetLink : TerminalLink {
  TelnetReader reader;
  TelnetOptions options;
  std::vector<TelnetEvent> events;
  int columns = 0, rows = 0;  // 0: not told
  bool size_news = false;

  void FromCaller(std::string_view bytes, std::string& keys, std::string& reply) override {
    events.clear();
    TelnetRead(reader, bytes, keys, events);
    for (const TelnetEvent& e : events) {
      TelnetAnswer(options, e, reply);
      if (e.kind == TelnetEvent::Kind::WindowSize) {
        columns = e.columns;
        rows = e.rows;
        size_news = true;
      }
    }
  }

  void ToCaller(std::string_view bytes, std::string& wire) override { TelnetEscape(bytes, wire); }

  bool NewWindowSize(int& c, int& r) override {
    if (!size_news) return false;
    size_news = false;
    c = columns;
    r = rows;
    return true;
  }
};

// Writes all of `bytes`, waiting at most `wait_ms` for a caller who does not
// read; false when the caller has gone or never made room.
bool WriteAll(int fd, std::string_view bytes, int wait_ms) {
  TermOutput out = OutputOpen(fd);
  out.stall_ns = uint64_t(wait_ms) * 1'000'000;
  bool done = OutputWrite(out, bytes) == WriteResult::Done;
  OutputClose(out);
  return done;
}

// The line end a caller's terminal needs: a terminal that makes CR LF of
// LF itself gets LF alone.
const char* LineEnd(int fd) {
  termios t{};
  bool adds_cr = isatty(fd) && tcgetattr(fd, &t) == 0 && (t.c_oflag & OPOST) && (t.c_oflag & ONLCR);
  return adds_cr ? "\n" : "\r\n";
}

// One line for the caller, below whatever the screen shows.
void TellCaller(const TerminalOptions& t, const std::string& line) {
  std::string text = line + LineEnd(t.out_fd), wire;
  if (t.link)
    t.link->ToCaller(text, wire);
  else
    wire = text;
  WriteAll(t.out_fd, wire, kLastLineWaitMs);
}

// A door that cannot serve this caller says why to the caller, and to
// stderr too when that is not the caller's connection (a board's log).
int Refuse(const TerminalOptions& t, const std::string& line) {
  TellCaller(t, line);
  if (!SameFile(STDERR_FILENO, t.out_fd)) std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

// The opening of a telnet server, and the caller's answer up to its window
// size (or a refusal to tell it, or a client too slow to say). What the
// caller typed meanwhile is kept for the host. False when the caller went.
bool Negotiate(TerminalOptions& t, TelnetLink& link) {
  std::string out;
  TelnetOpen(link.options, out);
  if (!WriteAll(t.out_fd, out, kSizeWaitMs)) return false;
  int64_t deadline = MonotonicNs() + int64_t{kSizeWaitMs} * 1000000;
  while (!link.options.size_answered) {
    int64_t left = (deadline - MonotonicNs()) / 1000000;
    pollfd p{t.in_fd, POLLIN, 0};
    if (left <= 0) return true;
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready == 0;
    char buffer[512];
    ssize_t n = read(t.in_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    std::string reply;
    link.FromCaller(std::string_view(buffer, static_cast<size_t>(n)), t.typed_ahead, reply);
    if (!reply.empty() && !WriteAll(t.out_fd, reply, kSizeWaitMs)) return false;
  }
  return true;
}

// A caller who hangs up shows as EPIPE on the next write, not as a signal.
struct IgnoreSigpipe {
  struct sigaction saved{};
  IgnoreSigpipe() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &saved, nullptr); }
};

}  // namespace

bool IsDoor(const DoorOptions& door) {
  return !door.dropfile.empty() || door.socket_fd >= 0 || door.telnet;
}

namespace {

// Puts the terminal host on the caller's connection: the socket of --socket
// or of the drop file, else standard input and output. -1 when it can go
// on, else the exit code.
int Connect(const DoorOptions& door, const DropInfo* drop, TerminalOptions& terminal, TelnetLink& link) {
  long socket = door.socket_fd;
  if (socket >= 0 && !IsSocket(socket)) {
    std::fprintf(stderr, "%s: --socket %ld: not an open socket\n", terminal.program_name, socket);
    return 2;
  }
  // A board that runs its doors on standard input and output may still say
  // telnet, with a handle of -1 or one that is not ours.
  if (socket < 0 && drop && drop->comm_type == 2 && IsSocket(drop->handle)) socket = drop->handle;
  if (socket >= 0) terminal.in_fd = terminal.out_fd = static_cast<int>(socket);
  terminal.fixed_screen = socket >= 0 || door.telnet;
  if (door.telnet || (socket >= 0 && !door.no_telnet)) terminal.link = &link;
  return -1;
}

// Whether this caller can be served: ANSI, and a window of 80x25 or more
// when the telnet server asks for it. -1 when it can go on, else the exit code.
int Admit(const DoorOptions& door, const DropInfo* drop, TerminalOptions& terminal, TelnetLink& link) {
  if (drop && !drop->ansi) return Refuse(terminal, kNeedsAnsiLine);
  if (!door.telnet) return -1;
  if (!Negotiate(terminal, link)) return 255;
  if (link.columns > 0 && (link.columns < kTextColumns || link.rows < kTextRows))
    return Refuse(terminal, TerminalSizeLine(terminal.program_name, link.columns, link.rows));
  link.size_news = false;  // the size the run starts with is no resize
  return -1;
}

}  // namespace

int RunDoor(const DoorOptions& door, TerminalOptions terminal,
            const std::function<void(Machine&)>& program) {
  DropInfo drop;
  bool have_drop = !door.dropfile.empty();
  std::string message;
  if (have_drop && !DropLoad(door.dropfile, drop, message)) {
    std::fprintf(stderr, "%s: %s\n", terminal.program_name, message.c_str());
    return 1;
  }
  TelnetLink link;
  IgnoreSigpipe sigpipe;
  if (int code = Connect(door, have_drop ? &drop : nullptr, terminal, link); code >= 0) return code;
  if (int code = Admit(door, have_drop ? &drop : nullptr, terminal, link); code >= 0) return code;

  long minutes = door.time_left != kNoTimeLimit ? door.time_left
                 : have_drop                    ? drop.minutes_left
                                                : kNoTimeLimit;
  uint32_t idle = door.idle_seconds >= 0 ? static_cast<uint32_t>(door.idle_seconds)
                  : IsDoor(door)         ? kDefaultIdleSeconds
                                         : 0;
  LimitedHost limits;
  int code = door.screen(terminal, [&](Machine& m) {
    if (minutes != kNoTimeLimit || idle != 0) LimitsAttach(limits, m, minutes, idle);
    program(m);
  });
  if (!limits.farewell.empty()) TellCaller(terminal, limits.farewell);
  return code;
}
