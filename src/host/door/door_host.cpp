#include "host/door/door_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/signals.h"
#include "host/door/door_dropfile.h"
#include "host/door/door_limits.h"
#include "host/door/telnet.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_output.h"
#include "platform/clock.h"

namespace {

constexpr char kNeedsAnsiLine[] = "This door needs an ANSI terminal.";
// How long a caller's telnet client may take to tell its window size.
constexpr int kSizeWaitMs = 1000;
// How long a last line may wait for a caller who does not read.
constexpr int kLastLineWaitMs = 1000;

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Why `fd` is not a caller's connection (a connected stream socket), or
// nullptr when it is one.
const char* NotACaller(int fd) {
  if (!IsOpen(fd)) return "not an open descriptor";
  if (!IsSocket(fd)) return "not a socket";
  int type = 0, listening = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
    return type == SOCK_DGRAM ? "a datagram (UDP) socket, not a stream" : "not a stream socket";
  size = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening)
    return "a listening socket, not a caller's connection";
  sockaddr_storage peer{};
  size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
    return "a socket connected to no one";
  return nullptr;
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
      // Interrupt process and break are the caller's Ctrl-Break.
      if (e.kind == TelnetEvent::Kind::Break) keys.push_back('\x03');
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

  bool WindowSize(int& c, int& r) override {
    if (columns <= 0 || rows <= 0) return false;
    c = columns;
    r = rows;
    return true;
  }
};

// The door's signals up to the run, which installs its own: an ending
// signal ends the door with 255, and a caller who hangs up shows as EPIPE
// on the next write, not as a signal.
constexpr SignalUse kDoorSignals[] = {{SIGINT, SignalAct::End},
                                      {SIGTERM, SignalAct::End},
                                      {SIGHUP, SignalAct::End},
                                      {SIGPIPE, SignalAct::Ignore}};

// Writes all of `bytes`, waiting at most `wait_ms` for a caller who does not
// read; false when the caller has gone or never made room, or a signal came.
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

// One line for the sysop on stderr (the board's log), unless stderr is the
// caller's connection, where the caller has just been told.
void TellSysop(const TerminalOptions& t, const std::string& why) {
  if (!SameFile(STDERR_FILENO, t.out_fd))
    std::fprintf(stderr, "%s: %s\n", t.program_name, why.c_str());
}

// A door that cannot serve this caller says `line` to the caller and `why`
// to the sysop; returns `code`.
int Refuse(const TerminalOptions& t, const std::string& line, const std::string& why,
           int code = 1) {
  TellCaller(t, line);
  TellSysop(t, why);
  return code;
}

// What a wait for the caller came to.
enum class Heard { Nothing, Bytes, Gone };

// Waits up to `wait_ms` for the caller and takes what came (at most `most`
// bytes) through the link: key bytes onto `keys`, answers sent back at once.
// Gone when the caller went or a signal ends the door.
Heard HearCaller(TerminalOptions& t, TelnetLink& link, int wait_ms, size_t most,
                 std::string& keys) {
  pollfd p[2] = {{t.in_fd, POLLIN, 0}, {SignalsWakeFd(), POLLIN, 0}};
  int ready = poll(p, 2, wait_ms);
  SignalsDrain();
  if (SignalEnding() || (ready < 0 && errno != EINTR)) return Heard::Gone;
  if (ready <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return Heard::Nothing;
  char buffer[512];
  ssize_t n = read(t.in_fd, buffer, std::min(sizeof buffer, most));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Heard::Nothing;
  if (n <= 0) return Heard::Gone;
  std::string reply;
  link.FromCaller(std::string_view(buffer, static_cast<size_t>(n)), keys, reply);
  if (!reply.empty() && !WriteAll(t.out_fd, reply, kSizeWaitMs)) return Heard::Gone;
  return Heard::Bytes;
}

// The opening of a telnet server, and the caller's answer up to its window
// size (or a refusal to tell it, or a client too slow to say). What the
// caller typed meanwhile is kept for the host, as much as the host holds:
// once that is full the rest waits in the system's buffer, and the run
// starts without a size. False when the caller went or a signal came.
bool Negotiate(TerminalOptions& t, TelnetLink& link) {
  std::string out;
  TelnetOpen(link.options, out);
  if (!WriteAll(t.out_fd, out, kSizeWaitMs)) return false;
  int64_t deadline = MonotonicNs() + int64_t{kSizeWaitMs} * 1000000;
  while (!link.options.size_answered && t.typed_ahead.size() < kHeldBytes) {
    int64_t left = (deadline - MonotonicNs()) / 1000000;
    if (left <= 0) return true;
    // The link makes no more key bytes than it reads.
    if (HearCaller(t, link, static_cast<int>(left), kHeldBytes - t.typed_ahead.size(),
                   t.typed_ahead) == Heard::Gone)
      return false;
  }
  return true;
}

}  // namespace

bool IsDoor(const DoorOptions& door) {
  return !door.dropfile.empty() || door.socket_fd >= 0 || door.telnet;
}

namespace {

// The socket a DOOR32.SYS names, or -1 for standard input and output. A
// board that runs its doors on standard input and output may still say
// telnet, with a handle of -1 or one that is not a socket here; one that is
// not open at all is more likely a socket the board failed to hand over, so
// the sysop is told. A socket that is no caller's connection is refused.
// -1 when it can go on, else the exit code.
int DropSocket(const DropInfo& drop, const TerminalOptions& terminal, int& socket) {
  socket = -1;
  if (drop.kind != DropKind::Door32 || drop.comm_type != 2 || drop.handle < 0) return -1;
  int fd = static_cast<int>(drop.handle);
  std::string handle = drop.path + ": comm handle " + std::to_string(fd);
  if (!IsOpen(fd)) {
    std::fprintf(stderr, "%s: %s is not open here; the caller is on standard input and output\n",
                 terminal.program_name, handle.c_str());
    return -1;
  }
  if (!IsSocket(fd)) return -1;
  if (const char* why = NotACaller(fd)) {
    std::fprintf(stderr, "%s: %s: %s\n", terminal.program_name, handle.c_str(), why);
    return 1;
  }
  socket = fd;
  return -1;
}

// Puts the terminal host on the caller's connection: the socket of --socket
// or of the drop file, else standard input and output. -1 when it can go
// on, else the exit code.
int Connect(const DoorOptions& door, const DropInfo* drop, TerminalOptions& terminal,
            TelnetLink& link) {
  int socket = door.socket_fd;
  if (socket >= 0) {
    if (const char* why = NotACaller(socket)) {
      std::fprintf(stderr, "%s: --socket %d: %s\n", terminal.program_name, socket, why);
      return 1;
    }
  } else if (drop) {
    if (int code = DropSocket(*drop, terminal, socket); code >= 0) return code;
  }
  if (socket >= 0) terminal.in_fd = terminal.out_fd = socket;
  terminal.fixed_screen = socket >= 0 || door.telnet;
  if (door.telnet || (socket >= 0 && !door.no_telnet)) terminal.link = &link;
  return -1;
}

// Why the drop file says this caller cannot be served.
std::string NoAnsiWhy(const DropInfo& drop) {
  switch (drop.kind) {
    case DropKind::Door32: return drop.path + " gives the caller ASCII (emulation 0), not ANSI";
    case DropKind::DoorSys: return drop.path + " gives the caller no ANSI graphics (not GR)";
    case DropKind::DorInfo: return drop.path + " gives the caller no ANSI graphics (0)";
  }
  return drop.path + " gives the caller no ANSI";
}

// The caller's minutes, kNoTimeLimit for no limit.
long MinutesLeft(const DoorOptions& door, const DropInfo* drop) {
  return door.time_left != kNoTimeLimit ? door.time_left : drop ? drop->minutes_left : kNoTimeLimit;
}

// The idle limit of this run, 0 for none.
uint32_t IdleSeconds(const DoorOptions& door) {
  return door.idle_seconds >= 0 ? static_cast<uint32_t>(door.idle_seconds)
         : IsDoor(door)         ? kDefaultIdleSeconds
                                : 0;
}

bool HasRoom(const DoorOptions& door, int columns, int rows) {
  return columns >= door.columns_needed && rows >= door.rows_needed;
}

// "Please make your window 80x25 or larger (it is 80x24); the door waits."
std::string GrowLine(const DoorOptions& door, int columns, int rows) {
  return "Please make your window " + std::to_string(door.columns_needed) + "x" +
         std::to_string(door.rows_needed) + " or larger (it is " + std::to_string(columns) + "x" +
         std::to_string(rows) + "); the door waits.";
}

// Screen bytes for the caller, through telnet.
bool SendCaller(const TerminalOptions& t, std::string_view bytes) {
  std::string wire;
  t.link->ToCaller(bytes, wire);
  return WriteAll(t.out_fd, wire, kLastLineWaitMs);
}

// A caller whose window is too small is asked to grow it (as xterm's
// window request does, for clients that can), told the size needed on one
// line, and waited for until a size with room is told; the line is then
// erased and the door goes on (-1). A caller who presses no key for the
// idle limit, or whose time is up meanwhile, is said goodbye as the limits
// do (255); so is one who hangs up, presses Ctrl-C or is ended by a signal.
// Keys typed meanwhile are kept for the program, up to what its intake holds.
int WaitForWindow(const DoorOptions& door, TerminalOptions& t, TelnetLink& link,
                  uint32_t idle_seconds, long minutes) {
  int columns = link.columns, rows = link.rows;
  std::string ask = "\x1b[8;" + std::to_string(door.rows_needed) + ";" +
                    std::to_string(door.columns_needed) + "t";
  if (!SendCaller(t, ask + "\r\x1b[K" + GrowLine(door, columns, rows))) return 255;
  constexpr int64_t kMsPerMinute = 60'000;
  const int64_t start_ms = MonotonicNs() / 1'000'000;
  const int64_t most_minutes = INT64_MAX / 2 / kMsPerMinute;
  const int64_t time_up_ms =
      minutes == kNoTimeLimit ? INT64_MAX
                              : start_ms + std::min<int64_t>(minutes, most_minutes) * kMsPerMinute;
  int64_t last_key_ms = start_ms;
  for (;;) {
    if (link.NewWindowSize(columns, rows)) {
      if (HasRoom(door, columns, rows)) return SendCaller(t, "\r\x1b[K") ? -1 : 255;
      if (!SendCaller(t, "\r\x1b[K" + GrowLine(door, columns, rows))) return 255;
    }
    const int64_t now_ms = MonotonicNs() / 1'000'000;
    const int64_t idle_ms =
        idle_seconds == 0 ? INT64_MAX : last_key_ms + int64_t{idle_seconds} * 1000;
    if (now_ms >= time_up_ms || now_ms >= idle_ms) {
      TellCaller(t, "\r\x1b[K" +
                        (now_ms >= time_up_ms ? std::string(kTimeUpLine) : IdleLine(idle_seconds)));
      return 255;
    }
    const int64_t wait_ms = std::min({time_up_ms, idle_ms, now_ms + INT_MAX}) - now_ms;
    std::string keys;
    Heard heard = HearCaller(t, link, static_cast<int>(wait_ms), SIZE_MAX, keys);
    if (heard == Heard::Gone) return 255;
    if (heard == Heard::Nothing) continue;
    if (keys.find('\x03') != std::string::npos) return 255;
    if (!keys.empty()) last_key_ms = MonotonicNs() / 1'000'000;
    size_t room = kHeldBytes - std::min(kHeldBytes, t.typed_ahead.size());
    t.typed_ahead.append(keys, 0, std::min(keys.size(), room));
  }
}

// Whether this caller can be served: ANSI, and a window as large as the
// program needs (waited for) when the telnet server asks for its size. Every telnet
// connection, a board's socket included, is asked for character mode as
// --telnet asks it: a board that negotiated already sees only requests for
// the state it is in, which its client does not answer. -1 when it can go
// on, else the exit code.
int Admit(const DoorOptions& door, const DropInfo* drop, TerminalOptions& terminal,
          TelnetLink& link) {
  if (drop && !drop->ansi) return Refuse(terminal, kNeedsAnsiLine, NoAnsiWhy(*drop));
  if (!terminal.link) return -1;
  if (!Negotiate(terminal, link)) {
    if (!SignalEnding()) TellSysop(terminal, "the caller hung up during the telnet negotiation");
    return 255;
  }
  if (link.columns > 0 && !HasRoom(door, link.columns, link.rows))
    if (int code = WaitForWindow(door, terminal, link, IdleSeconds(door), MinutesLeft(door, drop));
        code >= 0)
      return code;
  link.size_news = false;  // the size the run starts with is no resize
  return -1;
}

}  // namespace

int RunDoor(const DoorOptions& door, TerminalOptions terminal,
            const std::function<void(Machine&)>& program) {
  SignalsScope signals(kDoorSignals);
  DropInfo drop;
  bool have_drop = !door.dropfile.empty();
  std::string message;
  if (have_drop && !DropLoad(door.dropfile, drop, message)) {
    std::fprintf(stderr, "%s: %s\n", terminal.program_name, message.c_str());
    return 1;
  }
  TelnetLink link;
  if (int code = Connect(door, have_drop ? &drop : nullptr, terminal, link); code >= 0) return code;
  long minutes = MinutesLeft(door, have_drop ? &drop : nullptr);
  // Told before anything is drawn, as the time running out later is told.
  if (minutes == 0)
    return Refuse(terminal, kTimeUpLine, drop.path + " gives the caller 0 minutes", 255);
  if (int code = Admit(door, have_drop ? &drop : nullptr, terminal, link); code >= 0) return code;
  if (SignalEnding()) return 255;  // the run's own handlers start with no signal taken

  uint32_t idle = IdleSeconds(door);
  LimitedHost limits;
  terminal.farewell = &limits.farewell;  // said with the final screen, within its one deadline
  int code = door.screen(terminal, [&](Machine& m) {
    if (minutes != kNoTimeLimit || idle != 0) LimitsAttach(limits, m, minutes, idle);
    program(m);
  });
  return code;
}
